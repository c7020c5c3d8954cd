// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWindow>
#include <chrono>
#include <functional>

namespace tolvane {

// Runs `action` once, from the event loop, when `window` is first exposed (the
// window manager has put it on the screen) or when `bound` has passed,
// whichever comes first; never once `window` is gone.
void RunWhenShown(QWindow& window, std::chrono::milliseconds bound, std::function<void()> action);

}  // namespace tolvane
