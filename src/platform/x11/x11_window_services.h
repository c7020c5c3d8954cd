// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include "platform/window_services.h"
#include "platform/x11/x11_connection.h"

namespace tolvane {

// Window commands through the window manager (EWMH and ICCCM). None of them
// waits for the window manager to act; a window that has gone is ignored.
// Maximising or restoring a minimised window also brings it back on screen.
class X11WindowServices final : public WindowServices {
 public:
  explicit X11WindowServices(std::shared_ptr<X11Connection> connection);

  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  WindowState GetWindowState(HWND window) override;
  void SetWindowState(HWND window, WindowState state) override;
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override;

 private:
  // Nothing when there is no such window.
  std::optional<bool> IsManaged(xcb_window_t window);
  bool IsIconic(xcb_window_t window);
  bool HasNetState(xcb_window_t window, xcb_atom_t state);
  // Adds or removes up to two _NET_WM_STATE atoms: through the window manager
  // once it manages the window, else in the property it reads when it does.
  void ChangeNetState(xcb_window_t window, bool managed, xcb_ewmh_wm_state_action_t action,
                      xcb_atom_t first, xcb_atom_t second = XCB_ATOM_NONE);
  void Activate(xcb_window_t window);

  std::shared_ptr<X11Connection> connection_;
};

}  // namespace tolvane
