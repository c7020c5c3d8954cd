// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "desktop_directory.h"
#include "profile_engine.h"

namespace tolvane {

namespace {

// Turns a program name into an executable file and starts it detached. StartProgramByName supplies
// $PATH and the desktop directory to StartProgramFound, which resolves the first word through
// FindProgram and hands the completed command to StartDetached. The search path is tried before
// the [programs] entry in Win.ini, so an entry cannot override a program already found there. No
// state is kept between calls.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindOnSearchPath(std::string_view name, std::string_view searchPath) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? std::optional(path) : std::nullopt;
  }
  while (!searchPath.empty()) {
    const auto colon = searchPath.find(':');
    // Without a colon the count is npos, so the view takes all that remains. "/usr/bin::/bin"
    // gives "/usr/bin", an empty entry that is skipped, then "/bin".
    const std::string_view directory = searchPath.substr(0, colon);
    searchPath =
        colon == std::string_view::npos ? std::string_view{} : searchPath.substr(colon + 1);
    // An empty entry would mean the working directory: not a place to run from.
    if (directory.empty()) continue;
    std::string candidate = std::string(directory) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string MappedProgramIn(std::string_view name, const std::string& desktopDirectory) {
  // A name with '/' is already a path, so it is never looked up as a key.
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  ProfileEngine profiles(desktopDirectory);
  std::string mapped;
  profiles.GetPrivateProfileString("programs", name, "", mapped, 4096, "Win.ini");
  return mapped;
}

std::optional<std::string> FindProgram(std::string_view name, std::string_view searchPath,
                                       const std::string& desktopDirectory) {
  if (auto direct = FindOnSearchPath(name, searchPath)) return direct;
  const std::string mapped = MappedProgramIn(name, desktopDirectory);
  if (mapped.empty()) return std::nullopt;
  // The entry goes through FindOnSearchPath, not FindProgram, so it is not mapped a second time
  // and two entries naming each other cannot loop.
  return FindOnSearchPath(mapped, searchPath);
}

bool StartDetached(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  QStringList rest;
  // Starting at begin() + 1 relies on the empty check above.
  for (auto word = command.begin() + 1; word != command.end(); ++word)
    rest << QString::fromStdString(*word);
  // startDetached forks twice and execs directly: no shell, no zombie, and an
  // exec that fails is reported here.
  return QProcess::startDetached(QString::fromStdString(command.front()), rest);
}

ProgramStart StartProgramFound(const std::vector<std::string>& arguments,
                               std::string_view searchPath, const std::string& desktopDirectory) {
  if (arguments.empty()) return ProgramStart::NotFound;
  const auto program = FindProgram(arguments.front(), searchPath, desktopDirectory);
  if (!program) return ProgramStart::NotFound;
  std::vector<std::string> command = arguments;
  // Only the first word changes, to the resolved path; the arguments keep their order.
  command.front() = *program;
  return StartDetached(command) ? ProgramStart::Started : ProgramStart::CannotRun;
}

ProgramStart StartProgramByName(const std::vector<std::string>& arguments) {
  const char* searchPath = std::getenv("PATH");
  // A string_view must not be built from a null pointer, so an unset PATH becomes "". Names or
  // entries holding '/' can still be found then.
  return StartProgramFound(arguments, searchPath ? searchPath : "", DesktopDirectoryPath());
}

}  // namespace tolvane
