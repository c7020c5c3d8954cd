// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/types.h"

namespace tolvane {

inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr HWND HWND_NOTOPMOST = -2;
inline constexpr unsigned SWP_NOSIZE = 0x1;
inline constexpr unsigned SWP_NOMOVE = 0x2;

enum class WindowState { Normal, Minimised, Maximised };

// Pixels on the screen, as the window manager places windows.
struct ScreenEdgeReservation {
  int thickness = 0;  // pixels taken from the bottom edge
  int startX = 0;     // first column of the reserved band
  int endX = 0;       // last column of the reserved band
};

// The windows of the desktop, ours included.
class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // Only the stacking part is served: HWND_TOPMOST or HWND_NOTOPMOST with
  // SWP_NOMOVE | SWP_NOSIZE. Returns false when the window does not exist.
  virtual bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                            unsigned flags) = 0;

  virtual WindowState GetWindowState(HWND window) = 0;
  virtual void SetWindowState(HWND window, WindowState state) = 0;

  // Keeps maximised windows off the band at the bottom of the screen.
  virtual void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) = 0;
};

}  // namespace tolvane
