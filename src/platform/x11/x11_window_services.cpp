// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_window_services.h"

#include <xcb/xcb_icccm.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "program_start.h"
#include "x11_reply.h"

namespace tolvane {

namespace {

// Serves Win32-style window calls with X requests, and asks the window manager for changes to
// windows it manages. Handles come in through ToXWindow(), which admits 1 to 0xFFFFFFFF. What is
// known of the window manager and the active window is cached and reset by events, so pending
// events are read before the cache is used. Titles may be requested ahead; their cookies wait in
// prefetched_ until they are collected or discarded. SetWindowText() keeps a title's original
// properties so that it can put them back byte for byte.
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
  // The message goes to the root, so this field is what tells the window manager which window is
  // meant.
  message.window = window;
  message.type = type;
  message.data.data32[0] = data0;
  xcb_send_event(x.Connection(), 0, x.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

// Titles longer than this (in 32-bit units) are read only this far.
constexpr std::uint32_t kMaxTitleLongs = 1 << 16;
// Owner chains longer than this are taken for a loop.
constexpr std::size_t kMaxOwnerChain = 64;
// Window trees deeper than this are followed only this far down.
constexpr std::size_t kMaxWindowDepth = 64;

// Creates the atom when the server does not have it yet, and waits for the reply. A failed request
// gives XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  auto reply =
      Owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The view points into the reply, which must outlive it. Its length is in bytes whatever the
// property's format, and the bytes need not end in NUL.
std::string_view PropertyBytes(const xcb_get_property_reply_t& reply) {
  auto& mutableReply = const_cast<xcb_get_property_reply_t&>(reply);
  return {static_cast<const char*>(xcb_get_property_value(&mutableReply)),
          static_cast<std::size_t>(xcb_get_property_value_length(&mutableReply))};
}

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString FromLatin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Qt reads WM_STATE and _NET_WM_STATE of its own windows whenever the window
// manager changes them. Nothing for a window Qt did not make.
std::optional<WindowState> StateKnownToQt(xcb_window_t window) {
  // Without a QGuiApplication there are no Qt windows to ask, and the caller goes on to the X
  // properties.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  for (const QWindow* qtWindow : QGuiApplication::allWindows()) {
    // winId() would make a window that has none yet.
    if (!qtWindow->handle() || qtWindow->winId() != window) continue;
    const Qt::WindowStates states = qtWindow->windowStates();
    // The states are flags, and a minimised window may still carry the maximised one, so minimised
    // is tested first.
    if (states & Qt::WindowMinimized) return WindowState::Minimised;
    if (states & Qt::WindowMaximized) return WindowState::Maximised;
    return WindowState::Normal;
  }
  return std::nullopt;
}

}  // namespace

X11WindowServices::X11WindowServices(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)),
      wmDeleteWindow_(InternAtom(connection_->Connection(), "WM_DELETE_WINDOW")) {
  // The handler captures this object, so the destructor must remove it before the object goes.
  eventHandlerId_ =
      connection_->AddEventHandler([this](const xcb_generic_event_t& event) { OnEvent(event); });
  // Root property changes are what reset the cached window manager and active window.
  connection_->SelectEvents(connection_->Root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
}

X11WindowServices::~X11WindowServices() {
  connection_->RemoveEventHandler(eventHandlerId_);
  // The connection is shared and may live on, so replies still due for titles must be given up
  // here.
  DropPrefetchedTitles();
}

void X11WindowServices::OnEvent(const xcb_generic_event_t& event) {
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  // The top bit marks an event sent by another client with SendEvent; without the mask such an
  // event would match no case.
  switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (change.window != connection_->Root()) return;
      if (change.atom == ewmh._NET_SUPPORTING_WM_CHECK) {
        wmCheck_.reset();
        // The cached active window came from the former window manager, so it goes too.
        activeWindow_.reset();
      } else if (change.atom == ewmh._NET_ACTIVE_WINDOW) {
        activeWindow_.reset();
      }
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
      // SetWindowText() selects these events for the windows it changes. Erasing an id that was
      // not kept does nothing.
      originalTitles_.erase(destroyed.window);
      // A window manager that ends leaves the root's property behind.
      if (wmCheck_ && *wmCheck_ && destroyed.window == **wmCheck_) {
        wmCheck_.reset();
        activeWindow_.reset();
      }
      return;
    }
    default:
      return;
  }
}

bool X11WindowServices::SetWindowPos(HWND window, HWND insertAfter, int, int, int, int,
                                     unsigned flags) {
  const auto xWindow = ToXWindow(window);
  // Moving and sizing are not served: unless both flags rule them out the call fails, which is why
  // the coordinates have no names.
  if (!xWindow || (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) return false;
  if (insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) return false;
  const auto managed = IsManaged(*xWindow);
  // Nothing here means the window does not exist; false means it exists and is not managed yet,
  // and that goes on.
  if (!managed) return false;
  ChangeNetState(*xWindow, *managed,
                 insertAfter == HWND_TOPMOST ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                 connection_->Ewmh()->_NET_WM_STATE_ABOVE);
  connection_->Flush();
  // True says that the change was sent, not that the window manager has carried it out.
  return true;
}

// A handle that cannot be an X window, or a window with no readable state, counts as Normal.
WindowState X11WindowServices::GetWindowState(HWND window) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return WindowState::Normal;
  if (const auto known = StateKnownToQt(*xWindow)) return *known;
  // Asked before the maximised state, since a minimised window can keep its maximised atoms.
  if (IsIconic(*xWindow)) return WindowState::Minimised;
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  const auto states = connection_->GetCardinals(*xWindow, ewmh._NET_WM_STATE, XCB_ATOM_ATOM);
  // Both directions are needed: a window maximised only vertically is reported as Normal.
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
      // ICCCM has a client ask for iconification with this message; there is no property for it to
      // write.
      SendToWindowManager(*connection_, *xWindow, connection_->Atoms().wmChangeState,
                          XCB_ICCCM_WM_STATE_ICONIC);
      break;
    case WindowState::Maximised:
    case WindowState::Normal: {
      const auto managed = IsManaged(*xWindow);
      if (!managed) break;
      // Read before the change is requested, so that it tells the state the caller found the
      // window in.
      const bool iconic = IsIconic(*xWindow);
      // Both directions travel in one request, so the window manager can treat them as a single
      // change.
      ChangeNetState(
          *xWindow, *managed,
          state == WindowState::Maximised ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
          ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
      // Changing the maximised state does not by itself bring a minimised window back. One that is
      // not minimised is left without activation.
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
    // A negative edge would wrap in the cast: -10 would become 4294967286. It is taken as 0
    // instead.
    strut.bottom_start_x = static_cast<std::uint32_t>(std::max(band.startX, 0));
    strut.bottom_end_x = static_cast<std::uint32_t>(std::max(band.endX, 0));
    xcb_ewmh_set_wm_strut_partial(ewmh, *xWindow, strut);
    // The older property has no start and end, and is there for window managers that do not read
    // the partial one.
    xcb_ewmh_set_wm_strut(ewmh, *xWindow, 0, 0, 0, strut.bottom);
    PutOnEveryWorkspace(*xWindow);
  } else {
    // A thickness of zero or less gives the edge back. The window stays on every workspace if it
    // was put there.
    xcb_delete_property(connection_->Connection(), *xWindow, ewmh->_NET_WM_STRUT_PARTIAL);
    xcb_delete_property(connection_->Connection(), *xWindow, ewmh->_NET_WM_STRUT);
  }
  connection_->Flush();
}

void X11WindowServices::PutOnEveryWorkspace(xcb_window_t window) {
  constexpr std::uint32_t kEveryWorkspace = 0xFFFFFFFF;
  const auto managed = IsManaged(window);
  if (!managed) return;
  xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
  // Before it is managed the window manager reads the property; after, it
  // owns the property and takes requests.
  if (*managed) {
    xcb_ewmh_request_change_wm_desktop(ewmh, connection_->ScreenNumber(), window, kEveryWorkspace,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  } else {
    xcb_ewmh_set_wm_desktop(ewmh, window, kEveryWorkspace);
  }
}

// Has three answers: nothing when the window does not exist, true when the window manager has it,
// false when it has yet to be mapped or was withdrawn. SetWindowPos(), SetWindowState() and others
// use it to choose between a request and a property write.
std::optional<bool> X11WindowServices::IsManaged(xcb_window_t window) {
  xcb_connection_t* c = connection_->Connection();
  auto attributes =
      Owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return std::nullopt;
  // A viewable window is settled without a second round trip. Minimised windows and those on
  // another workspace may be unmapped, so WM_STATE decides for the rest.
  if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
  const auto wmState =
      connection_->GetCardinals(window, connection_->Atoms().wmState, connection_->Atoms().wmState);
  return wmState && !wmState->empty() && (*wmState)[0] != XCB_ICCCM_WM_STATE_WITHDRAWN;
}

// WM_STATE is asked first, and _NET_WM_STATE_HIDDEN serves when it does not say iconic. Each costs
// a round trip.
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

// For a managed window the window manager owns _NET_WM_STATE and gets a request. Otherwise the
// property is rewritten here, to be read when the window is mapped. The requests are left for the
// caller to flush.
void X11WindowServices::ChangeNetState(xcb_window_t window, bool managed,
                                       xcb_ewmh_wm_state_action_t action, xcb_atom_t first,
                                       xcb_atom_t second) {
  xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
  if (managed) {
    xcb_ewmh_request_change_wm_state(ewmh, connection_->ScreenNumber(), window, action, first,
                                     second, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return;
  }
  // A window without the property starts from an empty list.
  auto states = connection_->GetCardinals(window, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM)
                    .value_or(std::vector<std::uint32_t>{});
  for (const xcb_atom_t atom : {first, second}) {
    // A caller that changes one state has no second atom.
    if (atom == XCB_ATOM_NONE) continue;
    // Erasing first keeps the list free of duplicates: adding ABOVE to {MODAL, ABOVE} gives
    // {MODAL, ABOVE} again.
    std::erase(states, atom);
    if (action == XCB_EWMH_WM_STATE_ADD) states.push_back(atom);
  }
  xcb_change_property(connection_->Connection(), XCB_PROP_MODE_REPLACE, window, ewmh->_NET_WM_STATE,
                      XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states.size()), states.data());
}

// Leaves the flush to its callers, which may have more to send.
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
    xcb_connection_t* c = connection_->Connection();
    xcb_map_window(c, window);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Comes after the mapping, because the server refuses the focus to a window that is not
    // viewable.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  }
}

// --- other programs' windows ---

bool X11WindowServices::Exists(xcb_window_t window) {
  // A reply to any request about the window proves it exists; an error gives a null reply.
  xcb_connection_t* c = connection_->Connection();
  return static_cast<bool>(
      Owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)));
}

bool X11WindowServices::WindowManagerRunning() {
  // Events already waiting may reset the cache, so they are read before it is used; otherwise a
  // window manager that has just ended would still count as running.
  connection_->ReadPendingEvents();
  if (!wmCheck_) wmCheck_ = ReadWindowManagerCheck();
  return wmCheck_->has_value();
}

// Returns the check window of a live window manager. WindowManagerRunning() keeps the result, an
// empty one included, until an event resets it.
std::optional<xcb_window_t> X11WindowServices::ReadWindowManagerCheck() {
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  const auto check = connection_->GetCardinals(connection_->Root(), ewmh._NET_SUPPORTING_WM_CHECK,
                                               XCB_ATOM_WINDOW);
  if (!check || check->empty()) return std::nullopt;
  const xcb_window_t checkWindow = (*check)[0];
  // Selected before the window is asked, so that an end after the answer is seen.
  connection_->SelectEvents(checkWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  // A window manager that has gone may leave the root's property behind; the
  // check window of a live one names itself.
  const auto self =
      connection_->GetCardinals(checkWindow, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
  if (!self || self->empty() || (*self)[0] != checkWindow) return std::nullopt;
  return checkWindow;
}

// Lists the windows from top to bottom. The stacking list is preferred, then the plain client
// list; without a window manager, or when it offers neither, the root's children are taken.
std::vector<xcb_window_t> X11WindowServices::TopLevelWindows() {
  const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
  if (WindowManagerRunning()) {
    for (const xcb_atom_t list : {ewmh._NET_CLIENT_LIST_STACKING, ewmh._NET_CLIENT_LIST}) {
      if (auto windows = connection_->GetCardinals(connection_->Root(), list, XCB_ATOM_WINDOW)) {
        // Both lists run bottom to top.
        std::reverse(windows->begin(), windows->end());
        return *windows;
      }
    }
  }
  xcb_connection_t* c = connection_->Connection();
  auto tree = Owned(xcb_query_tree_reply(c, xcb_query_tree(c, connection_->Root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // The attribute requests are all made before the first reply is awaited, so many windows cost
  // about one round trip rather than one each.
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(c, children[i]));
  std::vector<xcb_window_t> windows;
  // The tree lists the children bottom to top.
  for (int i = count - 1; i >= 0; --i) {
    auto attributes =
        Owned(xcb_get_window_attributes_reply(c, cookies[static_cast<std::size_t>(i)], nullptr));
    // Hidden windows and override-redirect ones, such as menus and tooltips, are not top-level
    // windows in this sense.
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        !attributes->override_redirect) {
      windows.push_back(children[i]);
    }
  }
  return windows;
}

// Reads the list anew on every call, which is what lets WaitUntilGone() see a window leave it.
bool X11WindowServices::IsTopLevel(xcb_window_t window) {
  const auto windows = TopLevelWindows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Asks for both names at once, so that falling back to WM_NAME costs no second wait. The cookies
// must end in CollectTitle(), CollectOriginalTitle() or DiscardTitle(), or their replies pile up
// in the connection.
X11WindowServices::TitleRequest X11WindowServices::RequestTitle(xcb_window_t window) {
  xcb_connection_t* c = connection_->Connection();
  return {xcb_get_property(c, 0, window, connection_->Ewmh()->_NET_WM_NAME,
                           XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTitleLongs),
          xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                           kMaxTitleLongs)};
}

// Borrows the bytes, so the reply must outlive the view; Kept() copies them for longer keeping.
X11WindowServices::PropertyView X11WindowServices::View(const xcb_get_property_reply_t& reply) {
  return {reply.type, reply.format, PropertyBytes(reply)};
}

X11WindowServices::KeptProperty X11WindowServices::Kept(const xcb_get_property_reply_t& reply) {
  return {reply.type, reply.format, std::string(PropertyBytes(reply))};
}

void X11WindowServices::DiscardTitle(const TitleRequest& request) {
  xcb_discard_reply(connection_->Connection(), request.netWmName.sequence);
  xcb_discard_reply(connection_->Connection(), request.wmName.sequence);
}

// Nothing means that the property is missing or has another type, and sends the caller on to
// WM_NAME. An empty text of the right type is a title and does not.
std::optional<QString> X11WindowServices::NetWmNameText(const PropertyView& netWmName) const {
  if (netWmName.type != connection_->Ewmh()->UTF8_STRING || netWmName.format != 8)
    return std::nullopt;
  return FromUtf8(netWmName.value);
}

QString X11WindowServices::WmNameText(const PropertyView& wmName) {
  if (wmName.type == XCB_ATOM_NONE || wmName.format != 8) return {};
  if (wmName.type == connection_->Ewmh()->UTF8_STRING) return FromUtf8(wmName.value);
  if (wmName.type == XCB_ATOM_STRING) return FromLatin1(wmName.value);
  // Other encodings, such as compound text, go through the connection's converter; when it has no
  // answer the bytes are read as Latin-1 rather than lost.
  if (const auto utf8 = connection_->TextPropertyToUtf8(wmName.type, wmName.value))
    return FromUtf8(*utf8);
  return FromLatin1(wmName.value);
}

QString X11WindowServices::CollectTitle(const TitleRequest& request) {
  xcb_connection_t* c = connection_->Connection();
  auto netWmName = Owned(xcb_get_property_reply(c, request.netWmName, nullptr));
  const auto text = netWmName ? NetWmNameText(View(*netWmName)) : std::nullopt;
  // When the first name settles the title, or its reply failed, the second reply is not needed and
  // is discarded. Otherwise WM_NAME is read.
  if (!netWmName || text) {
    xcb_discard_reply(c, request.wmName.sequence);
    return text.value_or(QString());  // nothing: the window has gone
  }
  auto wmName = Owned(xcb_get_property_reply(c, request.wmName, nullptr));
  return wmName ? WmNameText(View(*wmName)) : QString();
}

std::optional<X11WindowServices::OriginalTitle> X11WindowServices::CollectOriginalTitle(
    const TitleRequest& request) {
  // Unlike CollectTitle(), this takes both replies even when the first holds a title, since
  // PutBack() has to restore both properties.
  xcb_connection_t* c = connection_->Connection();
  auto netWmName = Owned(xcb_get_property_reply(c, request.netWmName, nullptr));
  auto wmName = Owned(xcb_get_property_reply(c, request.wmName, nullptr));
  // A property that is not set still brings a reply, with no type; a missing reply means the
  // request failed.
  if (!netWmName || !wmName) return std::nullopt;
  OriginalTitle original{Kept(*netWmName), Kept(*wmName), {}};
  const auto netWmNameText = NetWmNameText(original.netWmName.View());
  original.title = netWmNameText ? *netWmNameText : WmNameText(original.wmName.View());
  return original;
}

void X11WindowServices::DropPrefetchedTitles() {
  // Clearing the map alone would leave the replies queued in the connection.
  for (const auto& [window, request] : prefetched_) DiscardTitle(request);
  prefetched_.clear();
}

void X11WindowServices::DropPrefetchedTitle(xcb_window_t window) {
  if (const auto pending = prefetched_.find(window); pending != prefetched_.end()) {
    DiscardTitle(pending->second);
    prefetched_.erase(pending);
  }
}

ScreenPoint X11WindowServices::GetCursorPos() {
  xcb_connection_t* c = connection_->Connection();
  auto pointer =
      Owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->Root()), nullptr));
  // A failed query gives a default point rather than an error.
  if (!pointer) return {};
  return {pointer->root_x, pointer->root_y};
}

xcb_get_property_cookie_t X11WindowServices::RequestWmState(xcb_window_t window) {
  const xcb_atom_t wmState = connection_->Atoms().wmState;
  // No bytes: whether the property is there is all that counts.
  return xcb_get_property(connection_->Connection(), 0, window, wmState, wmState, 0, 0);
}

// The server reports the property's type even when no bytes were asked for, and no type when the
// property is absent.
bool X11WindowServices::CollectWmState(xcb_get_property_cookie_t request) {
  auto reply = Owned(xcb_get_property_reply(connection_->Connection(), request, nullptr));
  return reply && reply->type == connection_->Atoms().wmState;
}

std::optional<xcb_window_t> X11WindowServices::ClientInside(xcb_window_t frame) {
  xcb_connection_t* c = connection_->Connection();
  struct Asked {
    xcb_get_property_cookie_t wmState;
    xcb_query_tree_cookie_t tree;
  };
  // Breadth first: the client sits a level or two below the frame. A whole
  // level is asked at once, so that it costs one wait on the server.
  std::vector<xcb_window_t> level{frame};
  // Four rounds look at the frame itself and up to three levels below it.
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Asked> asked;
    asked.reserve(level.size());
    for (const xcb_window_t window : level)
      asked.push_back({RequestWmState(window), xcb_query_tree(c, window)});
    std::optional<xcb_window_t> client;
    std::vector<xcb_window_t> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      // Once the client is found, the replies still due are let go unread.
      if (client) {
        xcb_discard_reply(c, asked[i].wmState.sequence);
        xcb_discard_reply(c, asked[i].tree.sequence);
        continue;
      }
      if (CollectWmState(asked[i].wmState)) {
        // Within a level the first window in the tree's order wins.
        client = level[i];
        xcb_discard_reply(c, asked[i].tree.sequence);
        continue;
      }
      if (auto tree = Owned(xcb_query_tree_reply(c, asked[i].tree, nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The children of the whole level are gathered into one list, which becomes the next
        // round's batch.
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
      }
    }
    if (client) return client;
    level = std::move(next);
  }
  return std::nullopt;
}

HWND X11WindowServices::WindowFromPoint(ScreenPoint point) {
  xcb_connection_t* c = connection_->Connection();
  const xcb_window_t root = connection_->Root();
  // The protocol carries coordinates in 16 bits.
  const auto x = static_cast<std::int16_t>(point.x);
  const auto y = static_cast<std::int16_t>(point.y);
  // Down from the root, one child a level, as the server finds the window
  // under the pointer; noting whether the way passes a client window.
  xcb_window_t window = root;
  xcb_window_t topLevel = XCB_WINDOW_NONE;
  bool inClient = false;
  for (std::size_t depth = 0; depth < kMaxWindowDepth; ++depth) {
    const auto childRequest = xcb_translate_coordinates(c, root, window, x, y);
    // Once a client window has been passed the question is settled, and the root is not asked at
    // all.
    const bool askState = !inClient && window != root;
    const auto stateRequest = askState ? RequestWmState(window) : xcb_get_property_cookie_t{};
    auto translated = Owned(xcb_translate_coordinates_reply(c, childRequest, nullptr));
    // Collected before the early return below, so that its reply is not left behind.
    if (askState) inClient = CollectWmState(stateRequest);
    if (!translated) return 0;  // gone on the way down
    // No child at the point means this is the deepest window. Its own state was asked in this same
    // round.
    if (translated->child == XCB_WINDOW_NONE) break;
    window = translated->child;
    // The first step below the root is the frame, or the window itself when nothing frames it.
    if (topLevel == XCB_WINDOW_NONE) topLevel = window;
  }
  // Inside a client the deepest window is the answer. The root is returned here as well, because
  // topLevel is still unset then.
  if (window == root || inClient) return window;
  // On a frame or one of its decorations: the client the frame holds, as
  // xprop and xdotool find it. Without a window manager, and for an
  // override-redirect window such as a menu, there is none.
  return ClientInside(topLevel).value_or(window);
}

// GW_HWNDFIRST takes a snapshot of the windows and GW_HWNDNEXT steps through it, so a change in
// the stacking does not upset a walk under way. With a walk of A, B, C, the next of B is C and the
// next of C is 0.
HWND X11WindowServices::GetWindow(HWND window, unsigned relation) {
  if (relation == GW_HWNDFIRST) {
    // Must come before the new requests: emplace() keeps an existing entry, so the cookies of a
    // new request for that window would be lost.
    DropPrefetchedTitles();
    walk_ = TopLevelWindows();
    for (const xcb_window_t each : walk_) prefetched_.emplace(each, RequestTitle(each));
    // Sends the title requests now, so the server can work on them while the caller looks at the
    // first window.
    connection_->Flush();
    return walk_.empty() ? 0 : walk_.front();
  }
  const auto xWindow = ToXWindow(window);
  if (relation != GW_HWNDNEXT || !xWindow) return 0;
  auto at = std::find(walk_.begin(), walk_.end(), *xWindow);
  // The window is not in the snapshot, perhaps because no walk was started. A fresh list is taken,
  // without requesting titles ahead.
  if (at == walk_.end()) {
    walk_ = TopLevelWindows();
    at = std::find(walk_.begin(), walk_.end(), *xWindow);
    if (at == walk_.end()) return 0;
  }
  if (++at != walk_.end()) return *at;
  // The walk is over, so titles nobody asked for are given up.
  DropPrefetchedTitles();
  return 0;
}

// Keeps the title it measured, so that a GetWindowText() that follows for the same window returns
// the text this length belongs to. The length counts UTF-16 units.
int X11WindowServices::GetWindowTextLength(HWND window) {
  lengthWindow_ = XCB_WINDOW_NONE;
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return 0;
  if (const auto pending = prefetched_.find(*xWindow); pending != prefetched_.end()) {
    // A cookie can be redeemed once, so the request is copied out and its entry removed before the
    // reply is collected.
    const TitleRequest request = pending->second;
    prefetched_.erase(pending);
    lengthTitle_ = CollectTitle(request);
  } else {
    lengthTitle_ = ReadTitle(*xWindow);
  }
  // Set last, and cleared at the start, so a call with an unusable handle leaves no kept title
  // behind.
  lengthWindow_ = *xWindow;
  return static_cast<int>(lengthTitle_.size());
}

int X11WindowServices::GetWindowText(HWND window, QString& text, int maxCount) {
  const auto xWindow = ToXWindow(window);
  QString title;
  // The kept title serves one call: it is forgotten below, and the next call reads the window
  // again.
  if (xWindow && *xWindow == lengthWindow_) {
    title = lengthTitle_;
  } else if (xWindow) {
    // A title requested during a walk may be out of date by now, so it is dropped in favour of a
    // fresh read.
    DropPrefetchedTitle(*xWindow);
    title = ReadTitle(*xWindow);
  }
  lengthWindow_ = XCB_WINDOW_NONE;
  return CopyToBuffer(title, text, maxCount);
}

bool X11WindowServices::SetWindowText(HWND window, const QString& text) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow) return false;
  // Titles requested or measured before the change would give the old text afterwards.
  DropPrefetchedTitle(*xWindow);
  if (lengthWindow_ == *xWindow) lengthWindow_ = XCB_WINDOW_NONE;
  // The first change keeps the original and later ones leave it alone. With "Inbox" at first,
  // setting "Busy" keeps Inbox's properties, "Idle" just writes, and "Inbox" again puts the kept
  // properties back and forgets them.
  if (const auto original = originalTitles_.find(*xWindow); original != originalTitles_.end()) {
    if (original->second.title == text) {
      const bool exists = PutBack(*xWindow, original->second);
      originalTitles_.erase(original);
      return exists;
    }
  } else {
    auto current = CollectOriginalTitle(RequestTitle(*xWindow));
    if (!current) return false;
    // The window has this title already, so nothing is written or kept.
    if (current->title == text) return true;
    // Its destruction forgets what it had: the id may come back on another window.
    connection_->SelectEvents(*xWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    originalTitles_.emplace(*xWindow, std::move(*current));
  }
  if (WriteTitle(*xWindow, text)) return true;
  // The write failed, so the original kept for this window has no further use.
  originalTitles_.erase(*xWindow);
  return false;
}

// Writes both names, so that readers of either see the new title. The result comes from the server
// and costs a round trip.
bool X11WindowServices::WriteTitle(xcb_window_t window, const QString& text) {
  xcb_connection_t* c = connection_->Connection();
  const QByteArray utf8 = text.toUtf8();
  // This request alone is checked: both writes go to the same window, and a window that has gone
  // fails the first.
  const xcb_void_cookie_t netWmName = xcb_change_property_checked(
      c, XCB_PROP_MODE_REPLACE, window, connection_->Ewmh()->_NET_WM_NAME,
      connection_->Ewmh()->UTF8_STRING, 8, static_cast<std::uint32_t>(utf8.size()),
      utf8.constData());
  const TextProperty wmName =
      connection_->Utf8ToTextProperty({utf8.constData(), static_cast<std::size_t>(utf8.size())});
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, wmName.type, 8,
                      static_cast<std::uint32_t>(wmName.value.size()), wmName.value.data());
  return !Owned(xcb_request_check(c, netWmName));
}

bool X11WindowServices::PutBack(xcb_window_t window, const OriginalTitle& original) {
  xcb_connection_t* c = connection_->Connection();
  // WM_NAME first: a window manager that sees _NET_WM_NAME go reads it next.
  const std::pair<xcb_atom_t, const KeptProperty*> properties[] = {
      {XCB_ATOM_WM_NAME, &original.wmName},
      {connection_->Ewmh()->_NET_WM_NAME, &original.netWmName},
  };
  std::vector<xcb_void_cookie_t> requests;
  for (const auto& [name, kept] : properties) {
    // The property was not set at first, so an empty one would not be the same as before; it is
    // removed.
    if (kept->type == XCB_ATOM_NONE) {
      requests.push_back(xcb_delete_property_checked(c, window, name));
    } else {
      // The server counts elements, not bytes: 12 bytes of format 32 make 3. A property with a
      // type has a format of 8, 16 or 32, so the division below never meets a zero unit.
      const std::size_t unit = kept->format / 8;
      requests.push_back(xcb_change_property_checked(
          c, XCB_PROP_MODE_REPLACE, window, name, kept->type, kept->format,
          static_cast<std::uint32_t>(kept->value.size() / unit), kept->value.data()));
    }
  }
  bool exists = true;
  // The loop goes on after an error, so that each request's outcome is collected.
  for (const xcb_void_cookie_t request : requests)
    if (Owned(xcb_request_check(c, request))) exists = false;
  return exists;
}

// Compares whole titles exactly, and the topmost match wins because the list runs from top to
// bottom. The title requests are made together, and those after the match are discarded.
HWND X11WindowServices::FindWindow(const QString& title) {
  const std::vector<xcb_window_t> windows = TopLevelWindows();
  std::vector<TitleRequest> requests;
  requests.reserve(windows.size());
  for (const xcb_window_t window : windows) requests.push_back(RequestTitle(window));
  HWND found = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (found) {
      DiscardTitle(requests[i]);
    } else if (CollectTitle(requests[i]) == title) {
      found = windows[i];
    }
  }
  return found;
}

HWND X11WindowServices::GetActiveWindow() {
  if (WindowManagerRunning()) {
    // The answer is kept until the root's property changes. A 0 for no active window is kept too,
    // so asking again costs no round trip.
    if (!activeWindow_) {
      const auto active = connection_->GetCardinals(
          connection_->Root(), connection_->Ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
      activeWindow_ = active && !active->empty() ? HWND{(*active)[0]} : 0;
    }
    return *activeWindow_;
  }
  // Without a window manager the active window is the top-level window that
  // holds the keyboard focus.
  xcb_connection_t* c = connection_->Connection();
  auto focus = Owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // Neither value names a window: the focus is nowhere, or follows the pointer.
  if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
    return 0;
  xcb_window_t window = focus->focus;
  // The focus often sits on a window deep inside its program, so the way leads up to the child of
  // the root. Focus on the root itself gives 0.
  while (window != connection_->Root()) {
    auto tree = Owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return 0;
    if (tree->parent == connection_->Root()) return window;
    window = tree->parent;
  }
  return 0;
}

std::optional<xcb_window_t> X11WindowServices::TransientFor(xcb_window_t window) {
  const auto owner = connection_->GetCardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
  if (!owner || owner->empty()) return std::nullopt;
  const xcb_window_t ownerWindow = (*owner)[0];
  // Transient for the root means for the whole group: no owner window.
  if (ownerWindow == XCB_WINDOW_NONE || ownerWindow == connection_->Root()) return std::nullopt;
  // The property can outlast the owner it names.
  if (!Exists(ownerWindow)) return std::nullopt;
  return ownerWindow;
}

HWND X11WindowServices::GetParent(HWND window) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow || *xWindow == connection_->Root()) return 0;
  xcb_connection_t* c = connection_->Connection();
  // Sent ahead of the WM_STATE request, so that waiting for that answer covers this one too.
  const auto treeRequest = xcb_query_tree(c, *xWindow);
  const bool isClient = CollectWmState(RequestWmState(*xWindow));
  auto tree = Owned(xcb_query_tree_reply(c, treeRequest, nullptr));
  if (!tree) return 0;
  // Inside a top-level window the parent is the window that holds it; the
  // tree stops at the client window, whose parent is the window manager's frame.
  if (!isClient && tree->parent != connection_->Root()) return tree->parent;
  const auto owner = TransientFor(*xWindow);
  if (!owner) return 0;
  // Any client may write WM_TRANSIENT_FOR: a loop of owners must not make
  // those who follow the chain go round for ever.
  std::vector<xcb_window_t> chain{*xWindow};
  // The chain is followed to its end before the direct owner is returned. If A names B and B names
  // A, the chain holds A and B when A comes up again, and the answer is 0. So is it for a window
  // outside the loop whose owners lead into it.
  for (auto next = owner; next; next = TransientFor(*next)) {
    if (chain.size() > kMaxOwnerChain ||
        std::find(chain.begin(), chain.end(), *next) != chain.end()) {
      return 0;
    }
    chain.push_back(*next);
  }
  return *owner;
}

int X11WindowServices::GetClassName(HWND window, QString& className, int maxCount) {
  const auto xWindow = ToXWindow(window);
  const auto property =
      xWindow ? connection_->GetBytes(*xWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING) : std::nullopt;
  QString name;
  if (property) {
    // Instance name, NUL, class name, NUL.
    const std::string_view bytes = *property;
    // From "xterm\0XTerm\0" this leaves "XTerm\0" and then the name XTerm. A class without its
    // closing NUL is taken to the end, and bytes with no NUL at all give an empty name.
    const auto instanceEnd = bytes.find('\0');
    if (instanceEnd != std::string_view::npos) {
      const std::string_view rest = bytes.substr(instanceEnd + 1);
      name = FromLatin1(rest.substr(0, rest.find('\0')));
    }
  }
  return CopyToBuffer(name, className, maxCount);
}

// Tells whether the window's program has agreed to be asked to close; SendMessage() does not send
// the request otherwise.
bool X11WindowServices::TakesDeleteWindow(xcb_window_t window) {
  const auto protocols =
      connection_->GetCardinals(window, connection_->Ewmh()->WM_PROTOCOLS, XCB_ATOM_ATOM);
  return protocols && Contains(*protocols, wmDeleteWindow_);
}

void X11WindowServices::SendDeleteWindow(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = connection_->Ewmh()->WM_PROTOCOLS;
  message.data.data32[0] = wmDeleteWindow_;
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  xcb_send_event(connection_->Connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  connection_->Flush();
}

// Blocks the calling thread until the window leaves the top-level list or the time is up, and does
// not tell which. The list is read before the clock, so a window already gone costs no sleep.
void X11WindowServices::WaitUntilGone(xcb_window_t window) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kCloseWaitMilliseconds);
  while (IsTopLevel(window) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Differs from SetWindowState() with Normal, which also takes the maximised state from a minimised
// window.
void X11WindowServices::Restore(xcb_window_t window) {
  if (IsIconic(window)) {
    // Back as it was before: a window maximised before it was minimised
    // comes back maximised.
    Activate(window);
  } else if (const auto managed = IsManaged(window)) {
    const xcb_ewmh_connection_t& ewmh = *connection_->Ewmh();
    ChangeNetState(window, *managed, XCB_EWMH_WM_STATE_REMOVE, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                   ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
  }
  connection_->Flush();
}

// Handles WM_CLOSE and some WM_SYSCOMMAND commands, and returns 0 for anything else. For the
// window commands a 1 means that the request was made, not that the window has followed it.
long X11WindowServices::SendMessage(HWND window, unsigned message, unsigned long wParam, long) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow || !Exists(*xWindow)) return 0;
  if (message == WM_CLOSE) {
    // A window that does not take the request is left open; its program is not killed.
    if (!TakesDeleteWindow(*xWindow)) return 0;
    SendDeleteWindow(*xWindow);
    WaitUntilGone(*xWindow);
    return 1;
  }
  if (message != WM_SYSCOMMAND) return 0;
  switch (wParam) {
    case SC_MINIMIZE:
      SetWindowState(window, WindowState::Minimised);
      return 1;
    case SC_MAXIMIZE:
      SetWindowState(window, WindowState::Maximised);
      return 1;
    case SC_RESTORE:
      Restore(*xWindow);
      return 1;
    case SC_CLOSE: {
      xcb_ewmh_connection_t* ewmh = connection_->Ewmh();
      const auto supported =
          connection_->GetCardinals(connection_->Root(), ewmh->_NET_SUPPORTED, XCB_ATOM_ATOM);
      // The window manager is asked first when it offers to close windows. The check that it runs
      // matters, because its list of supported features can stay on the root after it has ended.
      if (WindowManagerRunning() && supported && Contains(*supported, ewmh->_NET_CLOSE_WINDOW)) {
        xcb_ewmh_request_close_window(ewmh, connection_->ScreenNumber(), *xWindow, XCB_CURRENT_TIME,
                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        connection_->Flush();
      } else if (TakesDeleteWindow(*xWindow)) {
        SendDeleteWindow(*xWindow);
      } else {
        return 0;
      }
      WaitUntilGone(*xWindow);
      return 1;
    }
    case SC_TASKLIST:
      // The window plays no part in this command, though it must exist to get this far.
      return StartProgramByName({"taskman.exe"}) == ProgramStart::Started ? 1 : 0;
    default:
      return 0;
  }
}

bool X11WindowServices::SetActiveWindow(HWND window) {
  const auto xWindow = ToXWindow(window);
  if (!xWindow || !Exists(*xWindow)) return false;
  Activate(*xWindow);
  connection_->Flush();
  // True means the window exists and was asked for; the window manager may still refuse it the
  // focus.
  return true;
}

}  // namespace tolvane
