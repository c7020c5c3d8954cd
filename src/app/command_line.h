// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tolvane's command line: the few options a Linux user expects of a program
// started from a menu or a login script. Everything here runs before Qt and
// without an X display.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

inline constexpr int kExitUsage = 2;

enum class CommandAction { kRun, kHelp, kVersion, kAutostartOn, kAutostartOff, kUsageError };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string error;  // what was wrong, for kUsageError
};

// `arguments` without the program name. A usage error anywhere wins over
// everything; then --help, then --version; of several --autostart the last.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string HelpText();
std::string VersionText();

// $XDG_CONFIG_HOME/autostart/tolvane.desktop, $XDG_CONFIG_HOME defaulting to
// ~/.config (a relative value is ignored); nullopt without either.
std::optional<std::string> AutostartEntryPath(const char* configHome, const char* home);

// The autostart desktop entry that starts `program` (an absolute path) when
// the user logs in; nullopt when no Exec line can name the path (control
// characters, bytes that are not UTF-8).
std::optional<std::string> AutostartEntry(std::string_view program);

// Writes (`on`) or removes the entry at `entryPath` for `program`; removing an
// entry that is not there is no fault. The reason when it failed, else nullopt.
std::optional<std::string> SetAutostart(bool on, const std::string& entryPath,
                                        std::string_view program);

}  // namespace tolvane
