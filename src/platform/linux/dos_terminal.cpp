// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos_terminal.h"

#include <filesystem>
#include <system_error>

#include "program_start.h"

namespace tolvane {

namespace {

// The option that opens a terminal full screen, by the name of the file that
// x-terminal-emulator finally leads to; "" where we know none.
std::string FullScreenOption(const std::string& terminal) {
  std::error_code error;
  const std::string target = std::filesystem::canonical(terminal, error).filename().string();
  if (error) return {};
  // The xterm family: lxterm, uxterm and koi8rxterm hand their options to xterm.
  for (const char* xterm : {"xterm", "lxterm", "uxterm", "koi8rxterm"})
    if (target == xterm) return "-fullscreen";
  if (target == "konsole") return "--fullscreen";
  return {};
}

}  // namespace

std::optional<std::vector<std::string>> DosTerminalCommand(
    const std::string& program, const std::vector<std::string>& arguments,
    std::string_view searchPath) {
  const auto desktopTerminal = FindOnSearchPath("x-terminal-emulator", searchPath);
  std::string fullScreen = desktopTerminal ? FullScreenOption(*desktopTerminal) : std::string();
  std::optional<std::string> terminal = desktopTerminal;
  if (fullScreen.empty()) {
    if (auto xterm = FindOnSearchPath("xterm", searchPath)) {
      terminal = std::move(xterm);
      fullScreen = "-fullscreen";
    }
  }
  if (!terminal) return std::nullopt;
  std::vector<std::string> command{*terminal};
  if (!fullScreen.empty()) command.push_back(fullScreen);
  // -e and what follows it end the command line: every terminal that stands
  // for x-terminal-emulator runs the words after it as the argument vector.
  command.push_back("-e");
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace tolvane
