// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/keyboard_state.h"
#include "platform/x11/x11_connection.h"

namespace tolvane {

// The lock keys as the keyboard's XKB indicators show them, found by their
// names; indicator-state events drive the change handler.
class X11KeyboardState final : public KeyboardState {
 public:
  explicit X11KeyboardState(std::shared_ptr<X11Connection> connection);
  ~X11KeyboardState() override;
  X11KeyboardState(const X11KeyboardState&) = delete;
  X11KeyboardState& operator=(const X11KeyboardState&) = delete;

  bool IsKeyOn(LockKey key) override;
  void SetChangeHandler(std::function<void(LockKey, bool)> handler) override;

 private:
  void OnEvent(const xcb_generic_event_t& event);

  std::shared_ptr<X11Connection> connection_;
  std::optional<int> xkbFirstEvent_;
  // The indicator index of Num, Caps and Scroll Lock, when the keyboard has one.
  std::array<std::optional<int>, 3> indicatorIndex_;
  std::function<void(LockKey, bool)> handler_;
  int eventHandlerId_ = 0;
};

}  // namespace tolvane
