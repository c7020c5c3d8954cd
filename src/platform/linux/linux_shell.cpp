// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_shell.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/program_start.h"

namespace tolvane {

namespace {

std::string LockFileFor(std::string_view displayName) {
  const std::string name = "tolvane-" + DisplayLockName(displayName) + ".lock";
  const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDirectory && runtimeDirectory[0] == '/')
    return std::string(runtimeDirectory) + "/" + name;
  return "/tmp/tolvane-" + std::to_string(getuid()) + "-" + name.substr(std::strlen("tolvane-"));
}

void WarnUnusableLock(const std::string& path, const char* reason) {
  std::fprintf(stderr, "tolvane: cannot use the single-instance lock %s (%s); running anyway\n",
               path.c_str(), reason);
}

}  // namespace

std::string DisplayLockName(std::string_view displayName) {
  if (const auto colon = displayName.rfind(':'); colon != std::string_view::npos) {
    const auto dot = displayName.find('.', colon);
    if (dot != std::string_view::npos &&
        std::all_of(displayName.begin() + dot + 1, displayName.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      displayName = displayName.substr(0, dot);
    }
  }
  std::string escaped;
  for (const char c : displayName) {
    if (c == '%') {
      escaped += "%25";
    } else if (c == '/') {
      escaped += "%2F";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

LinuxShell::LinuxShell(std::string_view displayName) : lockFilePath_(LockFileFor(displayName)) {}

LinuxShell::~LinuxShell() {
  if (lockDescriptor_ >= 0) close(lockDescriptor_);
}

bool LinuxShell::ClaimSingleInstance() {
  if (lockDescriptor_ >= 0) return true;
  const int fd =
      open(lockFilePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    WarnUnusableLock(lockFilePath_, std::strerror(errno));
    return true;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    // In /tmp another user could have made it to keep us from starting.
    close(fd);
    WarnUnusableLock(lockFilePath_, "not a file of this user");
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return false;
    WarnUnusableLock(lockFilePath_, std::strerror(error));
    return true;
  }
  lockDescriptor_ = fd;
  return true;
}

void LinuxShell::TerminateProgram() {
  // Queued, so that the handler that asked finishes first.
  if (auto* application = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

ProgramStart LinuxShell::StartProgram(const std::vector<std::string>& arguments) {
  return StartProgramByName(arguments);
}

}  // namespace tolvane
