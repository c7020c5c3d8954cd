// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/window_services.h"
#include "x11_connection.h"

namespace tolvane {

// Window commands through the window manager (EWMH and ICCCM). None of them
// waits for the window manager to act, except the closing ones (see
// SendMessage); a window that has gone is ignored. Maximising or restoring a
// minimised window also brings it back on screen.
//
// The top-level windows are _NET_CLIENT_LIST_STACKING while a window manager
// runs, else the mapped, not override-redirect children of the root. A walk
// (GetWindow from GW_HWNDFIRST on) asks for both title properties of every
// window (_NET_WM_NAME, and WM_NAME for the windows that set only that) at
// its start and collects the answers when GetWindowTextLength reaches that
// window, so a walk of n windows waits for the server about once, not n
// times. WM_NAME is read as its type says: UTF-8, Latin-1, or through Xlib's
// converter (compound text in any of its charsets).
//
// Titles of other programs are theirs: the first SetWindowText that changes
// a window's title keeps both its title properties as they were (type,
// format, bytes, or absent). A later SetWindowText with the very title they
// make puts them back byte for byte (a window that had no _NET_WM_NAME has
// none again, so its own later WM_NAME changes show) and forgets them; so
// does the window's destruction. What is kept is thus one entry for each
// window written and not yet given its title back: for the caption clock,
// the one window it decorates.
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
  // A band also puts the window on every workspace (_NET_WM_DESKTOP
  // 0xFFFFFFFF), so that it is there and its strut holds on all of them;
  // giving the band up leaves the window where it is.
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override;

  ScreenPoint GetCursorPos() override;
  HWND WindowFromPoint(ScreenPoint point) override;
  HWND GetWindow(HWND window, unsigned relation) override;
  int GetWindowTextLength(HWND window) override;
  int GetWindowText(HWND window, QString& text, int maxCount) override;
  // Writes _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1 when it can be, else
  // compound text), as Xlib's own title setters do; or puts the window's own
  // title properties back (see above). Writes nothing when the window's
  // title is the text already.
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
  // The answers to come for a window's two title properties.
  struct TitleRequest {
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
  };
  // A property as the server answered; no type when the window has none.
  struct PropertyView {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string_view value;
  };
  struct KeptProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string value;
    PropertyView View() const { return {type, format, value}; }
  };
  // A window's title properties before this program first wrote them, and
  // the title they make.
  struct OriginalTitle {
    KeptProperty netWmName;
    KeptProperty wmName;
    QString title;
  };

  static PropertyView View(const xcb_get_property_reply_t& reply);
  static KeptProperty Kept(const xcb_get_property_reply_t& reply);
  TitleRequest RequestTitle(xcb_window_t window);
  void DiscardTitle(const TitleRequest& request);
  // Nothing when it is not UTF-8 text.
  std::optional<QString> NetWmNameText(const PropertyView& netWmName) const;
  QString WmNameText(const PropertyView& wmName);
  // The title from the answers: _NET_WM_NAME, else WM_NAME; "" for a window
  // that has gone.
  QString CollectTitle(const TitleRequest& request);
  QString ReadTitle(xcb_window_t window) { return CollectTitle(RequestTitle(window)); }
  // Nothing when the window has gone.
  std::optional<OriginalTitle> CollectOriginalTitle(const TitleRequest& request);
  // False when the window has gone.
  bool WriteTitle(xcb_window_t window, const QString& text);
  bool PutBack(xcb_window_t window, const OriginalTitle& original);
  void DropPrefetchedTitles();
  void DropPrefetchedTitle(xcb_window_t window);
  // Whether a window carries WM_STATE (is a client window): asked, then answered.
  xcb_get_property_cookie_t RequestWmState(xcb_window_t window);
  bool CollectWmState(xcb_get_property_cookie_t request);
  // The client window a window manager's frame holds, nothing when it holds none.
  std::optional<xcb_window_t> ClientInside(xcb_window_t frame);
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
  void PutOnEveryWorkspace(xcb_window_t window);

  std::shared_ptr<X11Connection> connection_;
  int eventHandlerId_ = 0;
  // Kept until the root says they changed; empty when not read since.
  std::optional<std::optional<xcb_window_t>> wmCheck_;
  std::optional<HWND> activeWindow_;
  xcb_atom_t wmDeleteWindow_ = XCB_ATOM_NONE;
  std::vector<xcb_window_t> walk_;
  std::unordered_map<xcb_window_t, TitleRequest> prefetched_;
  // The title the last GetWindowTextLength read, for the GetWindowText that follows it.
  xcb_window_t lengthWindow_ = XCB_WINDOW_NONE;
  QString lengthTitle_;
  std::unordered_map<xcb_window_t, OriginalTitle> originalTitles_;
};

}  // namespace tolvane
