// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/x11_window_services.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

std::optional<xcb_window_t> ToXWindow(HWND window) {
  if (window <= 0 || window > HWND{0xFFFFFFFF}) return std::nullopt;
  return static_cast<xcb_window_t>(window);
}

bool Contains(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Client messages that ask the window manager for something go to the root
// window, where only the window manager listens.
void SendToWindowManager(X11Connection& x, xcb_window_t window, xcb_atom_t type,
                         std::uint32_t data0) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  message.data.data32[0] = data0;
  xcb_send_event(x.Connection(), 0, x.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

}  // namespace

X11WindowServices::X11WindowServices(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

bool X11WindowServices::SetWindowPos(HWND window, HWND insertAfter, int, int, int, int,
                                     unsigned flags) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow || (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) return false;
  if (insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) return false;
  const auto managed = IsManaged(*xWindow);
  if (!managed) return false;
  ChangeNetState(*xWindow, *managed,
                 insertAfter == HWND_TOPMOST ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                 connection_->Ewmh()->_NET_WM_STATE_ABOVE);
  connection_->Flush();
  return true;
}

WindowState X11WindowServices::GetWindowState(HWND window) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return WindowState::Normal;
  if (IsIconic(*xWindow)) return WindowState::Minimised;
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  const auto states = connection_->GetCardinals(*xWindow, ewmh._NET_WM_STATE, XCB_ATOM_ATOM);
  if (states && Contains(*states, ewmh._NET_WM_STATE_MAXIMIZED_VERT) &&
      Contains(*states, ewmh._NET_WM_STATE_MAXIMIZED_HORZ)) {
    return WindowState::Maximised;
  }
  return WindowState::Normal;
}

void X11WindowServices::SetWindowState(HWND window, WindowState state) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return;
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  switch (state) {
    case WindowState::Minimised:
      SendToWindowManager(*connection_, *xWindow, connection_->Atoms().wmChangeState,
                          XCB_ICCCM_WM_STATE_ICONIC);
      break;
    case WindowState::Maximised:
    case WindowState::Normal: {
      const auto managed = IsManaged(*xWindow);
      if (!managed) break;
      const bool iconic = IsIconic(*xWindow);
      ChangeNetState(
          *xWindow, *managed,
          state == WindowState::Maximised ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
          ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
      if (iconic) Activate(*xWindow);
      break;
    }
  }
  connection_->Flush();
}

void X11WindowServices::ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return;
  xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
  if (band.thickness > 0) {
    xcb_ewmh_wm_strut_partial_t strut{};
    strut.bottom = static_cast<std::uint32_t>(band.thickness);
    strut.bottom_start_x = static_cast<std::uint32_t>(std::max(band.startX, 0));
    strut.bottom_end_x = static_cast<std::uint32_t>(std::max(band.endX, 0));
    xcb_ewmh_set_wm_strut_partial(ewmh, *xWindow, strut);
    xcb_ewmh_set_wm_strut(ewmh, *xWindow, 0, 0, 0, strut.bottom);
  } else {
    xcb_delete_property(connection_->Connection(), *xWindow, ewmh->_NET_WM_STRUT_PARTIAL);
    xcb_delete_property(connection_->Connection(), *xWindow, ewmh->_NET_WM_STRUT);
  }
  connection_->Flush();
}

std::optional<bool> X11WindowServices::IsManaged(xcb_window_t window) {
  xcb_connection_t* c = connection_->Connection();
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
      &std::free);
  if (!attributes) return std::nullopt;
  if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
  const auto wmState =
      connection_->GetCardinals(window, connection_->Atoms().wmState, connection_->Atoms().wmState);
  return wmState && !wmState->empty() && (*wmState)[0] != XCB_ICCCM_WM_STATE_WITHDRAWN;
}

bool X11WindowServices::IsIconic(xcb_window_t window) {
  const auto wmState =
      connection_->GetCardinals(window, connection_->Atoms().wmState, connection_->Atoms().wmState);
  if (wmState && !wmState->empty() && (*wmState)[0] == XCB_ICCCM_WM_STATE_ICONIC) return true;
  return HasNetState(window, connection_->Ewmh()->_NET_WM_STATE_HIDDEN);
}

bool X11WindowServices::HasNetState(xcb_window_t window, xcb_atom_t state) {
  const auto states =
      connection_->GetCardinals(window, connection_->Ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
  return states && Contains(*states, state);
}

void X11WindowServices::ChangeNetState(xcb_window_t window, bool managed,
                                       xcb_ewmh_wm_state_action_t action, xcb_atom_t first,
                                       xcb_atom_t second) {
  xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
  if (managed) {
    xcb_ewmh_request_change_wm_state(ewmh, connection_->ScreenNumber(), window, action, first,
                                     second, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return;
  }
  auto states = connection_->GetCardinals(window, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM)
                    .value_or(std::vector<std::uint32_t>{});
  for (const xcb_atom_t atom : {first, second}) {
    if (atom == XCB_ATOM_NONE) continue;
    std::erase(states, atom);
    if (action == XCB_EWMH_WM_STATE_ADD) states.push_back(atom);
  }
  xcb_change_property(connection_->Connection(), XCB_PROP_MODE_REPLACE, window, ewmh->_NET_WM_STATE,
                      XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states.size()), states.data());
}

void X11WindowServices::Activate(xcb_window_t window) {
  xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
  const auto supported =
      connection_->GetCardinals(connection_->Root(), ewmh->_NET_SUPPORTED, XCB_ATOM_ATOM);
  if (supported && Contains(*supported, ewmh->_NET_ACTIVE_WINDOW)) {
    xcb_ewmh_request_change_active_window(ewmh, connection_->ScreenNumber(), window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
  } else {
    // Without EWMH, mapping an iconic window is the ICCCM way back to normal.
    xcb_map_window(connection_->Connection(), window);
  }
}

}  // namespace tolvane
