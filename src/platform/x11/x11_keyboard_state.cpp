// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_keyboard_state.h"

#include <xcb/xinput.h>
// xkb.h names a struct member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "x11_reply.h"

namespace tolvane {

namespace {

// An event of the connection as the structure of its kind.
template <typename Event>
Event As(const xcb_generic_event_t& event) {
  // Copies the bytes rather than casting the reference, which keeps to the aliasing rules. Event
  // must be a plain structure no longer than the event received.
  Event typed;
  std::memcpy(&typed, &event, sizeof typed);
  return typed;
}

// Ties a lock key to the name its XKB indicator goes by. Insert has no entry, because its state is
// tracked from key presses instead.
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

constexpr xcb_keysym_t kInsertSym = 0xFF63;
constexpr xcb_keysym_t kKeypadInsertSym = 0xFF9E;

bool Contains(const std::vector<xcb_keycode_t>& keys, xcb_keycode_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Registering the handler last loses nothing: events wait in the connection's queue until
// ReadEvents runs, which nothing here triggers.
X11KeyboardState::X11KeyboardState(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
  xcb_connection_t* c = connection_->Connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  minKeycode_ = setup->min_keycode;
  maxKeycode_ = setup->max_keycode;

  // xcb keeps this reply in its own cache, so it must not be freed, and is not wrapped in Owned.
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  if (xkb && xkb->present) {
    // XKB wants this request before any other of its own on a connection. If it fails, no
    // indicator gets an index and IsKeyOn answers false for the three locks.
    auto use = Owned(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (use && use->supported) {
      xkbFirstEvent_ = xkb->first_event;
      ReadIndicators();
      // An XKB client hears of a new keymap only through XKB's own events.
      const std::uint16_t events = XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY |
                                   XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                   XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
      const xcb_xkb_select_events_details_t noDetails{};
      // Of the keymap, just the key symbols are asked for, the part that ReadInsertKeys depends
      // on.
      xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events,
                                XCB_XKB_MAP_PART_KEY_SYMS, XCB_XKB_MAP_PART_KEY_SYMS, &noDetails);
    }
  }
  SelectRawKeys();
  ReadInsertKeys();
  // The event selections have no replies, and ReadInsertKeys can return before it waits for one,
  // so they are pushed out here.
  connection_->Flush();
  eventHandlerId_ =
      connection_->AddEventHandler([this](const xcb_generic_event_t& event) { OnEvent(event); });
}

X11KeyboardState::~X11KeyboardState() {
  // The handler holds a bare `this`, and the shared connection may outlive this object.
  if (eventHandlerId_ != 0) connection_->RemoveEventHandler(eventHandlerId_);
}

void X11KeyboardState::ReadIndicators() {
  xcb_connection_t* c = connection_->Connection();
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    // Cleared first, so that an indicator missing from a new keyboard does not keep the old one's
    // index.
    indicatorIndex_[i].reset();
    const xcb_atom_t name = connection_->FindAtom(kIndicators[i].name);
    if (name == XCB_ATOM_NONE) continue;
    auto indicator = Owned(xcb_xkb_get_named_indicator_reply(
        c,
        xcb_xkb_get_named_indicator(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                    XCB_XKB_ID_DFLT_XI_ID, name),
        nullptr));
    // The state is a 32-bit mask; a larger index would make the shifts by it undefined.
    if (indicator && indicator->found && indicator->ndx < 32) indicatorIndex_[i] = indicator->ndx;
  }
}

void X11KeyboardState::SelectRawKeys() {
  xcb_connection_t* c = connection_->Connection();
  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
  if (!xinput || !xinput->present) return;
  // From 2.1 on, raw events reach the root window even while another client grabs the keyboard.
  auto version =
      Owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return;
  // The request expects the mask words directly after the header, whose second field says how many
  // there are: one. Choosing the master devices reports a press once, not again for the physical
  // keyboard behind it.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  xcb_input_xi_select_events(c, connection_->Root(), 1, &mask.head);
  // Set only when the selection has been sent; while it is empty OnRawKey ignores everything and
  // the Insert state does not change.
  xinputOpcode_ = xinput->major_opcode;
}

void X11KeyboardState::ReadInsertKeys() {
  // Emptied before the request, so a failed one leaves no key counting as Insert rather than keys
  // of an old keymap.
  insertKeys_.clear();
  keypadInsertKeys_.clear();
  if (maxKeycode_ < minKeycode_) return;
  xcb_connection_t* c = connection_->Connection();
  const auto count = static_cast<std::uint8_t>(maxKeycode_ - minKeycode_ + 1);
  auto mapping = Owned(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, minKeycode_, count), nullptr));
  if (!mapping || mapping->keysyms_per_keycode == 0) return;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
  const int perKey = mapping->keysyms_per_keycode;
  // The symbols lie in one flat list, perKey for each key. With 7 per key and a lowest keycode of
  // 8, key 2 starts at symbol 14 and is keycode 10. Only the first symbol, the one without
  // modifiers, decides.
  for (int key = 0; (key + 1) * perKey <= length; ++key) {
    const xcb_keysym_t first = symbols[key * perKey];
    const auto keycode = static_cast<xcb_keycode_t>(minKeycode_ + key);
    if (first == kInsertSym) insertKeys_.push_back(keycode);
    if (first == kKeypadInsertSym) keypadInsertKeys_.push_back(keycode);
  }
}

// Insert is answered from our own toggle; the other locks are asked of the server on each call,
// which waits for a reply. A lock without an indicator, or a failed request, reads as off.
bool X11KeyboardState::IsKeyOn(LockKey key) {
  if (key == LockKey::Insert) return insertOn_;
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    if (kIndicators[i].key != key || !indicatorIndex_[i]) continue;
    xcb_connection_t* c = connection_->Connection();
    auto state = Owned(xcb_xkb_get_indicator_state_reply(
        c, xcb_xkb_get_indicator_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state && (state->state >> *indicatorIndex_[i] & 1U) != 0;
  }
  return false;
}

// Replaces the handler set before; an empty one turns notifications off.
void X11KeyboardState::SetChangeHandler(std::function<void(LockKey, bool)> handler) {
  handler_ = std::move(handler);
}

void X11KeyboardState::OnEvent(const xcb_generic_event_t& event) {
  const int type = event.response_type & 0x7F;
  // All XKB events share one event code, the extension's first; OnXkbEvent tells them apart.
  if (xkbFirstEvent_ && type == *xkbFirstEvent_)
    OnXkbEvent(event);
  else if (type == XCB_GE_GENERIC)
    OnRawKey(event);
}

void X11KeyboardState::OnXkbEvent(const xcb_generic_event_t& event) {
  // Every XKB event has its own kind in the second byte.
  switch (event.pad0) {
    case XCB_XKB_INDICATOR_STATE_NOTIFY: {
      // Nothing is stored here, since IsKeyOn asks the server, so without a handler there is
      // nothing to do.
      if (!handler_) return;
      const auto changed = As<xcb_xkb_indicator_state_notify_event_t>(event);
      for (std::size_t i = 0; i < kIndicators.size(); ++i) {
        if (!indicatorIndex_[i]) continue;
        const std::uint32_t bit = 1U << *indicatorIndex_[i];
        // One event can carry several locks. With indexes 0 and 1, stateChanged 3 and state 2
        // report the first as off and the second as on.
        if (changed.stateChanged & bit) handler_(kIndicators[i].key, (changed.state & bit) != 0);
      }
      return;
    }
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
      const auto keyboard = As<xcb_xkb_new_keyboard_notify_event_t>(event);
      // The new key range has to be in place before ReadInsertKeys, which asks for exactly that
      // range.
      minKeycode_ = keyboard.minKeyCode;
      maxKeycode_ = keyboard.maxKeyCode;
      ReadIndicators();
      ReadInsertKeys();
      return;
    }
    case XCB_XKB_MAP_NOTIFY:
      ReadInsertKeys();
      return;
    default:
      return;
  }
}

void X11KeyboardState::OnRawKey(const xcb_generic_event_t& event) {
  const auto header = As<xcb_ge_generic_event_t>(event);
  // Other extensions send generic events too; the opcode tells whose this is, and event_type has a
  // meaning only within that extension.
  if (!xinputOpcode_ || header.extension != *xinputOpcode_) return;
  if (header.event_type != XCB_INPUT_RAW_KEY_PRESS &&
      header.event_type != XCB_INPUT_RAW_KEY_RELEASE)
    return;
  // Press and release share one layout, so the press structure serves both.
  const auto raw = As<xcb_input_raw_key_press_event_t>(event);
  const auto key = static_cast<xcb_keycode_t>(raw.detail);
  if (header.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
    heldKeys_.erase(key);
    return;
  }
  // The keypad key means Insert only while Num Lock is off. The server is asked about Num Lock
  // just for such a key, as the earlier tests cut the expression short.
  const bool insert = Contains(insertKeys_, key) ||
                      (Contains(keypadInsertKeys_, key) && !IsKeyOn(LockKey::NumLock));
  // The order matters: a key enters heldKeys_ only when it counts as Insert and is no marked
  // repeat. A second press without a release fails the insertion, so press, repeat, release, press
  // toggles twice, not three times.
  if (!insert || (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) ||
      !heldKeys_.insert(key).second)
    return;
  insertOn_ = !insertOn_;
  // Called after the toggle, so a handler that asks IsKeyOn gets the new state.
  if (handler_) handler_(LockKey::Insert, insertOn_);
}

}  // namespace tolvane
