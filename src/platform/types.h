// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tolvane {

// A window of the desktop: the X window id on X11, a small number in the sim.
using HWND = std::int64_t;

// The program's flags are 16-bit integers.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;
inline constexpr Flag ToFlag(bool value) { return value ? kTrue : kFalse; }

}  // namespace tolvane
