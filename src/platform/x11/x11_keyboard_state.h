// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/keyboard_state.h"
#include "x11_connection.h"

namespace tolvane {

// Num, Caps and Scroll Lock as the keyboard's XKB indicators show them, found
// by their names; indicator-state events drive the change handler.
//
// X keeps no Insert toggle, so it is followed here: off at the start, and
// turned over by each press of a key whose first symbol is Insert, or
// KP_Insert while Num Lock is off, as seen in the raw key presses of XInput 2
// (which reach us whichever window has the focus). A key held down turns it
// over once; the keys are looked up again when the keyboard's map changes.
class X11KeyboardState final : public KeyboardState {
 public:
  explicit X11KeyboardState(std::shared_ptr<X11Connection> connection);
  ~X11KeyboardState() override;
  X11KeyboardState(const X11KeyboardState&) = delete;
  X11KeyboardState& operator=(const X11KeyboardState&) = delete;

  bool IsKeyOn(LockKey key) override;
  void SetChangeHandler(std::function<void(LockKey, bool)> handler) override;

 private:
  void ReadIndicators();
  void ReadInsertKeys();
  void SelectRawKeys();
  void OnEvent(const xcb_generic_event_t& event);
  void OnXkbEvent(const xcb_generic_event_t& event);
  void OnRawKey(const xcb_generic_event_t& event);

  std::shared_ptr<X11Connection> connection_;
  std::optional<int> xkbFirstEvent_;
  // The indicator index of Num, Caps and Scroll Lock, when the keyboard has one.
  std::array<std::optional<int>, 3> indicatorIndex_;
  std::optional<int> xinputOpcode_;
  xcb_keycode_t minKeycode_ = 0;
  xcb_keycode_t maxKeycode_ = 0;
  std::vector<xcb_keycode_t> insertKeys_;
  std::vector<xcb_keycode_t> keypadInsertKeys_;
  std::set<xcb_keycode_t> heldKeys_;
  bool insertOn_ = false;
  std::function<void(LockKey, bool)> handler_;
  int eventHandlerId_ = 0;
};

}  // namespace tolvane
