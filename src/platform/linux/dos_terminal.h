// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The argument vector that runs `program` with `arguments` in a full-screen
// terminal which closes when the program ends: the desktop's
// x-terminal-emulator when we know how to make it full screen, else xterm,
// else x-terminal-emulator as it comes. Both are looked up in `searchPath`;
// nothing when neither is there.
std::optional<std::vector<std::string>> DosTerminalCommand(
    const std::string& program, const std::vector<std::string>& arguments,
    std::string_view searchPath);

}  // namespace tolvane
