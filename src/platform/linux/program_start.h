// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace tolvane {

// The executable file `name` names: itself when it holds '/', else the first
// of that name in the directories of `searchPath` (as in $PATH, empty entries
// skipped).
std::optional<std::string> FindOnSearchPath(std::string_view name, std::string_view searchPath);

// The file that runs for `name`: a name holding '/' as it is (when it is an
// executable file); a bare name from the directories of `searchPath` (as in
// $PATH, empty entries skipped); else the [programs] entry of that name in
// Win.ini in `desktopDirectory`, itself a path or a bare name on `searchPath`.
std::optional<std::string> FindProgram(std::string_view name, std::string_view searchPath,
                                       const std::string& desktopDirectory);

// The [programs] entry of that name in Win.ini in `desktopDirectory`, "" when none.
std::string MappedProgramIn(std::string_view name, const std::string& desktopDirectory);

// Runs command[0], a path, with the other words as its arguments, detached
// from us and without a shell, and reports whether it could be run.
bool StartDetached(const std::vector<std::string>& command);

// Runs the program found for arguments[0] with the other arguments, detached
// from us and without a shell, and reports whether it could be run.
ProgramStart StartProgramFound(const std::vector<std::string>& arguments,
                               std::string_view searchPath, const std::string& desktopDirectory);

// As StartProgramFound, with $PATH and the session's desktop directory.
ProgramStart StartProgramByName(const std::vector<std::string>& arguments);

}  // namespace tolvane
