// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/window_services.h"
#include "platform/x11/x11_connection.h"

namespace tolvane {

// Window commands through the window manager (EWMH and ICCCM). None of them
// waits for the window manager to act, except the closing ones (see
// SendMessage); a window that has gone is ignored. Maximising or restoring a
// minimised window also brings it back on screen.
//
// The top-level windows are _NET_CLIENT_LIST_STACKING while a window manager
// runs, else the mapped, not override-redirect children of the root. A walk
// (GetWindow from GW_HWNDFIRST on) asks for every window's title at its start
// and collects each answer when GetWindowTextLength reaches that window, so
// a walk of n windows waits for the server about once, not n times.
//
// The clocks ask for the active window and the strip's state every second:
// the window manager's check window and the active window are kept from the
// root's property changes, and the state of a window of this program is the
// one Qt follows, so a resting strip makes no round trip to the server.
class X11WindowServices final : public WindowServices {
 public:
  explicit X11WindowServices(std::shared_ptr<X11Connection> connection);
  ~X11WindowServices() override;
  X11WindowServices(const X11WindowServices&) = delete;
  X11WindowServices& operator=(const X11WindowServices&) = delete;

  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  WindowState GetWindowState(HWND window) override;
  void SetWindowState(HWND window, WindowState state) override;
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override;

  ScreenPoint GetCursorPos() override;
  HWND WindowFromPoint(ScreenPoint point) override;
  HWND GetWindow(HWND window, unsigned relation) override;
  int GetWindowTextLength(HWND window) override;
  int GetWindowText(HWND window, QString& text, int maxCount) override;
  // Writes _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1 when it can be, else
  // compound text), as Xlib's own title setters do.
  bool SetWindowText(HWND window, const QString& text) override;
  HWND FindWindow(const QString& title) override;
  HWND GetActiveWindow() override;
  HWND GetParent(HWND window) override;
  int GetClassName(HWND window, QString& className, int maxCount) override;
  // SC_CLOSE goes through the window manager (_NET_CLOSE_WINDOW), or without
  // one as WM_CLOSE does; WM_CLOSE sends WM_DELETE_WINDOW to a window that
  // takes it and does nothing to one that does not (nothing is forced). Both
  // then wait, up to kCloseWait, until the window has left the stacking.
  // SC_RESTORE brings a minimised window back as it was before, else ends
  // maximising. SC_TASKLIST starts the desktop's task manager "taskman.exe".
  long SendMessage(HWND window, unsigned message, unsigned long wParam, long lParam) override;
  bool SetActiveWindow(HWND window) override;

  static constexpr int kCloseWaitMilliseconds = 300;

 private:
  void OnEvent(const xcb_generic_event_t& event);
  bool WindowManagerRunning();
  // The live window manager's check window, or nothing.
  std::optional<xcb_window_t> ReadWindowManagerCheck();
  // Topmost first.
  std::vector<xcb_window_t> TopLevelWindows();
  bool IsTopLevel(xcb_window_t window);
  bool Exists(xcb_window_t window);
  xcb_get_property_cookie_t RequestNetName(xcb_window_t window);
  // The title from an answer to RequestNetName, falling back to WM_NAME.
  QString CollectTitle(xcb_window_t window, xcb_get_property_cookie_t netName);
  QString ReadTitle(xcb_window_t window) { return CollectTitle(window, RequestNetName(window)); }
  void DropPrefetchedTitles();
  void DropPrefetchedTitle(xcb_window_t window);
  // The window the given one is transient for; nothing when none or gone.
  std::optional<xcb_window_t> TransientFor(xcb_window_t window);
  bool TakesDeleteWindow(xcb_window_t window);
  void SendDeleteWindow(xcb_window_t window);
  void WaitUntilGone(xcb_window_t window);
  void Restore(xcb_window_t window);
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
  int eventHandlerId_ = 0;
  // Kept until the root says they changed; empty when not read since.
  std::optional<std::optional<xcb_window_t>> wmCheck_;
  std::optional<HWND> activeWindow_;
  xcb_atom_t wmDeleteWindow_ = XCB_ATOM_NONE;
  xcb_atom_t compoundText_ = XCB_ATOM_NONE;
  std::vector<xcb_window_t> walk_;
  std::unordered_map<xcb_window_t, xcb_get_property_cookie_t> prefetched_;
  // The title the last GetWindowTextLength read, for the GetWindowText that follows it.
  xcb_window_t lengthWindow_ = XCB_WINDOW_NONE;
  QString lengthTitle_;
};

}  // namespace tolvane
