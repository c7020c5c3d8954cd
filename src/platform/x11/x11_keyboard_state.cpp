// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/x11_keyboard_state.h"

// xkb.h names a struct member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <utility>

namespace tolvane {

namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

struct NamedIndicator {
  LockKey key;
  const char* name;
};

// In the order of X11KeyboardState::indicatorIndex_.
constexpr std::array<NamedIndicator, 3> kIndicators = {{
    {LockKey::NumLock, "Num Lock"},
    {LockKey::CapsLock, "Caps Lock"},
    {LockKey::ScrollLock, "Scroll Lock"},
}};

}  // namespace

X11KeyboardState::X11KeyboardState(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
  xcb_connection_t* c = connection_->Connection();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xkb_id);
  if (!extension || !extension->present) return;
  auto use = Owned(xcb_xkb_use_extension_reply(
      c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (!use || !use->supported) return;
  xkbFirstEvent_ = extension->first_event;

  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    const xcb_atom_t name = connection_->FindAtom(kIndicators[i].name);
    if (name == XCB_ATOM_NONE) continue;
    auto indicator = Owned(xcb_xkb_get_named_indicator_reply(
        c,
        xcb_xkb_get_named_indicator(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                    XCB_XKB_ID_DFLT_XI_ID, name),
        nullptr));
    if (indicator && indicator->found && indicator->ndx < 32) indicatorIndex_[i] = indicator->ndx;
  }

  const xcb_xkb_select_events_details_t noDetails{};
  xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY,
                            0, XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0, 0, &noDetails);
  connection_->Flush();
  eventHandlerId_ =
      connection_->AddEventHandler([this](const xcb_generic_event_t& event) { OnEvent(event); });
}

X11KeyboardState::~X11KeyboardState() {
  if (eventHandlerId_ != 0) connection_->RemoveEventHandler(eventHandlerId_);
}

bool X11KeyboardState::IsKeyOn(LockKey key) {
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    if (kIndicators[i].key != key || !indicatorIndex_[i]) continue;
    xcb_connection_t* c = connection_->Connection();
    auto state = Owned(xcb_xkb_get_indicator_state_reply(
        c, xcb_xkb_get_indicator_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state && (state->state >> *indicatorIndex_[i] & 1U) != 0;
  }
  return false;
}

void X11KeyboardState::SetChangeHandler(std::function<void(LockKey, bool)> handler) {
  handler_ = std::move(handler);
}

void X11KeyboardState::OnEvent(const xcb_generic_event_t& event) {
  if (!xkbFirstEvent_ || (event.response_type & 0x7F) != *xkbFirstEvent_) return;
  const auto& xkbEvent = reinterpret_cast<const xcb_xkb_indicator_state_notify_event_t&>(event);
  if (xkbEvent.xkbType != XCB_XKB_INDICATOR_STATE_NOTIFY || !handler_) return;
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    if (!indicatorIndex_[i]) continue;
    const std::uint32_t bit = 1U << *indicatorIndex_[i];
    if (xkbEvent.stateChanged & bit) handler_(kIndicators[i].key, (xkbEvent.state & bit) != 0);
  }
}

}  // namespace tolvane
