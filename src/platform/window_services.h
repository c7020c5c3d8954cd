// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <algorithm>

#include "platform/types.h"

namespace tolvane {

inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr HWND HWND_NOTOPMOST = -2;
inline constexpr unsigned SWP_NOSIZE = 0x1;
inline constexpr unsigned SWP_NOMOVE = 0x2;

enum class WindowState { Normal, Minimised, Maximised };

// GetWindow relations, messages and system commands.
inline constexpr unsigned GW_HWNDFIRST = 0;
inline constexpr unsigned GW_HWNDNEXT = 2;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned long SC_MINIMIZE = 0xF020;
inline constexpr unsigned long SC_MAXIMIZE = 0xF030;
inline constexpr unsigned long SC_CLOSE = 0xF060;
inline constexpr unsigned long SC_RESTORE = 0xF120;
inline constexpr unsigned long SC_TASKLIST = 0xF130;

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The copy GetWindowText and GetClassName make for a buffer of maxCount
// units: at most maxCount - 1 of them, never half a surrogate pair.
inline int CopyToBuffer(const QString& source, QString& text, int maxCount) {
  qsizetype count = std::clamp<qsizetype>(maxCount - 1, 0, source.size());
  if (count > 0 && count < source.size() && source.at(count - 1).isHighSurrogate()) --count;
  text = source.left(count);
  return static_cast<int>(count);
}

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

  // --- Other programs' windows, under the names the program uses for them ---
  //
  // "Top-level windows" are the windows the window manager manages (mapped or
  // minimised; what `wmctrl -l` lists), or without a window manager the mapped
  // children of the root window. Other programs' windows may hold windows of
  // their own (an xterm's terminal, a toolkit's button); our Qt child widgets
  // are alien (they have no window of their own), so whoever needs our
  // control under the pointer maps the point to a child widget of the
  // top-level window with Qt. A window that has gone is an ordinary missing
  // window: reads give 0 or "", commands do nothing.

  // The pointer in screen pixels.
  virtual ScreenPoint GetCursorPos() = 0;
  // The deepest window under the point: inside a top-level window, the
  // innermost of its windows there; on a window manager's frame or its
  // decorations, the client window it frames. Where no window is, the
  // desktop window (the root on X11; the sim has none and gives 0); 0 too
  // when a window there went away during the call.
  virtual HWND WindowFromPoint(ScreenPoint point) = 0;

  // GW_HWNDFIRST: the topmost top-level window, whatever `window` is.
  // GW_HWNDNEXT: the one below `window`, 0 after the last. The order is the
  // stacking as it stood when the walk began with GW_HWNDFIRST; a window
  // closed since is still passed through, and its title reads as nothing or
  // as it was when the walk began. Any other relation gives 0.
  virtual HWND GetWindow(HWND window, unsigned relation) = 0;

  // Titles as the desktop shows them, in UTF-16 code units (QString's).
  virtual int GetWindowTextLength(HWND window) = 0;
  // Copies at most maxCount - 1 units of the title into `text` (never half of
  // a surrogate pair) and returns how many; 0 and "" for no such window.
  virtual int GetWindowText(HWND window, QString& text, int maxCount) = 0;
  // The title the window manager shows becomes `text`; false when there is
  // no such window.
  virtual bool SetWindowText(HWND window, const QString& text) = 0;
  // The topmost top-level window whose title is exactly `title` (any class),
  // 0 when none has it.
  virtual HWND FindWindow(const QString& title) = 0;

  // The active top-level window, 0 when there is none.
  virtual HWND GetActiveWindow() = 0;
  // The window that holds a window inside a top-level window; a top-level
  // window's owner (the window it is transient for), 0 when it has none. The
  // frame a window manager puts around a top-level window is not its parent,
  // and the desktop window has none. Following parents always ends at 0.
  virtual HWND GetParent(HWND window) = 0;
  // As GetWindowText, for the window's class (the class part of WM_CLASS).
  virtual int GetClassName(HWND window, QString& className, int maxCount) = 0;

  // WM_SYSCOMMAND with an SC_ value above, or WM_CLOSE; 0 for anything else.
  // Returns non-zero when the request went to an existing window
  // (SC_TASKLIST: when the desktop's task manager started). Closing requests (SC_CLOSE, WM_CLOSE)
  // return once the window has gone or has had a short while to go, so that a window that closes at
  // once is gone from the next walk.
  virtual long SendMessage(HWND window, unsigned message, unsigned long wParam, long lParam) = 0;
  // Activates and raises a top-level window (restoring it when minimised);
  // false when there is no such window.
  virtual bool SetActiveWindow(HWND window) = 0;
};

}  // namespace tolvane
