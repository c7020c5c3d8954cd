// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace tolvane {

enum class LockKey { NumLock, CapsLock, ScrollLock, Insert };

// The lock keys' states, with a notice when one changes.
class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  virtual bool IsKeyOn(LockKey key) = 0;
  virtual void SetChangeHandler(std::function<void(LockKey, bool)> handler) = 0;
};

}  // namespace tolvane
