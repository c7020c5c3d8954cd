// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <utility>

#include "tolvane_config.h"

namespace tolvane {
namespace {

// Turns the program's arguments into one action, supplies the help and version texts, and
// maintains the desktop entry that starts the strip at login. For autostart, the path from
// AutostartEntryPath goes to SetAutostart, which removes that file, or takes the text from
// AutostartEntry, makes the directories and writes it. The functions share no state and print
// nothing: a bad command line comes back as a CommandLine holding the message, and a failed
// SetAutostart as its reason, both for the caller to report.
constexpr std::string_view kAutostartOption = "--autostart";

CommandLine UsageError(std::string error) { return {CommandAction::kUsageError, std::move(error)}; }

// The match is exact and case-sensitive, so "On", "yes" and the empty text give nullopt, which the
// parser turns into a usage error.
std::optional<CommandAction> AutostartAction(std::string_view value) {
  if (value == "on") return CommandAction::kAutostartOn;
  if (value == "off") return CommandAction::kAutostartOff;
  return std::nullopt;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
// 0x20, and make every non-ASCII path look like control characters.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Decoding replaces an invalid sequence with U+FFFD, which encodes back to different bytes, so the
// round trip matches only for well-formed text.
bool IsUtf8(std::string_view text) {
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A desktop entry's string values escape their backslashes.
std::string EscapedValue(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The program as the one argument of an Exec line: quoted when it holds a
// character the line reserves, a literal '%' doubled so it is no field code.
std::string ExecArgument(std::string_view program) {
  constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  // '%' is not in the set: doubling it is enough, with or without quotes. "/opt/50%/t" becomes
  // /opt/50%%/t, unquoted.
  const bool quoted = program.find_first_of(kReserved) != std::string_view::npos;
  std::string argument;
  for (char c : program) {
    // Inside double quotes these four characters still need a backslash. "/opt/my $app" holds a
    // space, so it is quoted and becomes "/opt/my \$app", the quotes included.
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    if (c == '%') argument += '%';
    argument += c;
  }
  return quoted ? '"' + argument + '"' : argument;
}

// Makes the missing directories of `path`, each private to the user as the
// XDG base directories are.
bool MakeDirectories(const QString& path) {
  QDir directory;
  const QString clean = QDir::cleanPath(path);
  // Walks the path from the top, since mkdir makes one level at a time. For
  // /home/u/.config/autostart the prefixes are /home, /home/u, /home/u/.config and then the whole
  // path, when indexOf gives -1. The search begins at 1 to pass over the root slash. Levels made
  // before a failure stay.
  for (qsizetype end = clean.indexOf('/', 1);; end = clean.indexOf('/', end + 1)) {
    const QString prefix = end < 0 ? clean : clean.left(end);
    if (!QFileInfo(prefix).isDir() &&
        !directory.mkdir(
            prefix, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
      return false;
    }
    if (end < 0) return true;
  }
}

}  // namespace

// The loop only records what it meets and decides after the last argument; returning at --help
// would hide a usage error further on.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  bool help = false;
  bool version = false;
  std::optional<CommandAction> autostart;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "-V" || argument == "--version") {
      version = true;
    } else if (argument == kAutostartOption || argument.starts_with("--autostart=")) {
      std::string_view value;
      if (argument == kAutostartOption) {
        if (index + 1 == arguments.size())
          return UsageError("option '--autostart' needs on or off");
        // The next argument is taken as the value whatever it looks like, so "--autostart --help"
        // is reported as a bad value and does not show the help.
        value = arguments[++index];
      } else {
        // Skips the 11 characters of the option and the '='. "--autostart=on" gives "on";
        // "--autostart=" gives an empty value, which is then refused.
        value = argument.substr(kAutostartOption.size() + 1);
      }
      autostart = AutostartAction(value);
      if (!autostart) {
        return UsageError("option '--autostart' takes on or off, not '" + std::string(value) + "'");
      }
    } else if (argument.starts_with('-')) {
      return UsageError("unknown option '" + std::string(argument) + "'");
    } else {
      return UsageError("unexpected argument '" + std::string(argument) + "'");
    }
  }
  if (help) return {CommandAction::kHelp, {}};
  if (version) return {CommandAction::kVersion, {}};
  if (autostart) return {*autostart, {}};
  // No option at all: the defaults of CommandLine stand, which is kRun with no error.
  return {};
}

std::string HelpText() {
  return "Usage: tolvane [OPTION]\n"
         "\n"
         "A desktop utility strip for X11. Docked along the bottom of the screen, it\n"
         "shows one of six toolbars (System, Task Manager, Time, Info, CD, Media)\n"
         "between an exit button and an \"Access Menu\" button.\n"
         "\n"
         "Options:\n"
         "  --autostart on|off  start Tolvane when you log in, or no longer: writes or\n"
         "                      removes $XDG_CONFIG_HOME/autostart/tolvane.desktop\n"
         "                      ($XDG_CONFIG_HOME defaults to ~/.config), then exits\n"
         "  -h, --help          show this help and exit\n"
         "  -V, --version       show the version and exit\n"
         "\n"
         "Without an option Tolvane starts on the X display that $DISPLAY names; a\n"
         "second Tolvane of the same user on the same display ends at once.\n"
         "Settings live in $XDG_CONFIG_HOME/tolvane/Tolvane.Ini; administrators set\n"
         "restrictions there with tolvane-profile(1). See tolvane(1).\n"
         "\n"
         "Exit status:\n"
         "  0  ended normally\n"
         "  1  the X display could not be opened, or the autostart entry could not be\n"
         "     written or removed\n"
         "  2  usage error\n";
}

std::string VersionText() {
  return "tolvane " + std::string(config::kVersion) +
         "\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// An empty `home` counts as unset; otherwise the path would begin at /.config in the root
// directory.
std::optional<std::string> AutostartEntryPath(const char* configHome, const char* home) {
  std::string base;
  if (configHome != nullptr && configHome[0] == '/') {
    base = configHome;
  } else if (home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  return base + "/autostart/tolvane.desktop";
}

std::optional<std::string> AutostartEntry(std::string_view program) {
  // A line break in the path would end the Exec line early and let the rest be read as further
  // lines of the entry, so control characters are refused, not escaped.
  const bool nameable = program.starts_with('/') && IsUtf8(program) &&
                        std::none_of(program.begin(), program.end(), IsControl);
  if (!nameable) return std::nullopt;
  // Exec needs two layers, in this order: quoting for the command line, then escaping for the
  // string value, which a reader undoes in reverse. "/opt/my $app" is thus written as "/opt/my
  // \\$app", in quotes. TryExec holds a plain path, not a command line, so it gets the second
  // layer alone.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tolvane\n"
         "Comment=Desktop utility strip: system, tasks, time, CD and media toolbars\n"
         "Icon=tolvane\n"
         // An entry left behind by a program since removed is skipped.
         "TryExec=" +
         EscapedValue(program) +
         "\n"
         "Exec=" +
         EscapedValue(ExecArgument(program)) +
         "\n"
         "Terminal=false\n";
}

std::optional<std::string> SetAutostart(bool on, const std::string& entryPath,
                                        std::string_view program) {
  const QString path = QString::fromLocal8Bit(entryPath);
  if (!on) {
    QFile entry(path);
    // A missing file ends the test before remove() is tried, so switching autostart off twice
    // succeeds both times.
    if (!entry.exists() || entry.remove()) return std::nullopt;
    return "cannot remove " + entryPath + ": " + entry.errorString().toStdString();
  }
  // The text is made before the disk is touched, so a path that cannot be named leaves no new
  // directories behind.
  const std::optional<std::string> contents = AutostartEntry(program);
  if (!contents) {
    return "an autostart entry cannot name the program's path " + std::string(program);
  }
  const QString directory = QFileInfo(path).path();
  if (!MakeDirectories(directory)) {
    return "cannot make the directory " + directory.toStdString();
  }
  // QSaveFile writes to a temporary file and puts it in place at commit(). If opening, writing or
  // committing fails, an entry that was there before stays as it was.
  QSaveFile entry(path);
  if (!entry.open(QIODevice::WriteOnly) ||
      entry.write(contents->data(), static_cast<qint64>(contents->size())) !=
          static_cast<qint64>(contents->size()) ||
      !entry.commit()) {
    return "cannot write " + entryPath + ": " + entry.errorString().toStdString();
  }
  return std::nullopt;
}

}  // namespace tolvane
