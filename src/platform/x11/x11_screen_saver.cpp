// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_screen_saver.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

#include "x11_reply.h"

namespace tolvane {

namespace {

// Turns the X server's screen saver on once the keyboard and the pointer buttons are at rest. The
// public call starts a check that asks the server for both; while something is held, the check
// runs again from a single-shot Qt timer, so the caller is not blocked. The number of polls left
// travels in the timer's lambda.
constexpr std::chrono::milliseconds kReleasePoll{20};
constexpr int kLongestWaitPolls = 150;  // 3 s

bool KeyOrButtonHeld(X11Connection& connection) {
  xcb_connection_t* c = connection.Connection();
  const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(c);
  const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, connection.Root());
  // Both requests were made before the first wait, so they share one round trip. A missing reply
  // counts as nothing held.
  const auto keymap = Owned(xcb_query_keymap_reply(c, keymapCookie, nullptr));
  const auto pointer = Owned(xcb_query_pointer_reply(c, pointerCookie, nullptr));
  const bool keyDown = keymap && std::any_of(std::begin(keymap->keys), std::end(keymap->keys),
                                             [](std::uint8_t bits) { return bits != 0; });
  constexpr std::uint16_t kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                     XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
  const bool buttonDown = pointer && (pointer->mask & kButtons) != 0;
  return keyDown || buttonDown;
}

void ForceOnceReleased(const std::weak_ptr<X11Connection>& weak, int pollsLeft) {
  const std::shared_ptr<X11Connection> connection = weak.lock();
  // A pending timer holds a weak pointer, so it does not keep the connection alive and gives up
  // once that has gone.
  if (!connection) return;
  if (pollsLeft > 0 && KeyOrButtonHeld(*connection)) {
    QTimer::singleShot(kReleasePoll, [weak, pollsLeft] { ForceOnceReleased(weak, pollsLeft - 1); });
    return;
  }
  xcb_force_screen_saver(connection->Connection(), XCB_SCREEN_SAVER_ACTIVE);
  connection->Flush();
}

}  // namespace

void ForceScreenSaver(const std::shared_ptr<X11Connection>& connection) {
  ForceOnceReleased(connection, kLongestWaitPolls);
}

}  // namespace tolvane
