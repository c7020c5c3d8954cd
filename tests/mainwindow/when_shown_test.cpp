// SPDX-License-Identifier: GPL-3.0-or-later
// What waits for the strip to be on the screen.
#include "mainwindow/when_shown.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <memory>

#include "desktop_tools.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using desktop::WaitFor;

TEST(RunWhenShown, RunsOnceWhenTheWindowIsShownOrTheBoundHasPassed) {
  enum class Shown { Before, After, Never };
  struct Case {
    const char* what;
    Shown shown;
    std::chrono::milliseconds bound;
  };
  // An hour is far beyond the test's run, so the shown cases can only finish through the window
  // being shown.
  const Case cases[] = {
      {"shown before", Shown::Before, 1h},
      {"shown after", Shown::After, 1h},
      {"never shown", Shown::Never, 50ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWindow window;
    int runs = 0;
    if (c.shown == Shown::Before) {
      window.show();
      // show() only asks for the window; waiting for exposure makes this case truly "before".
      ASSERT_TRUE(WaitFor([&] { return window.isExposed(); }));
    }
    RunWhenShown(window, c.bound, [&runs] { ++runs; });
    if (c.shown == Shown::After) window.show();
    // Even for an exposed window the callback waits for the event loop.
    EXPECT_EQ(runs, 0) << "before the event loop";
    ASSERT_TRUE(WaitFor([&] { return runs > 0; }));
    // A second showing must not run the callback again.
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
  }
}

TEST(RunWhenShown, NeverRunsOnceTheWindowIsGone) {
  auto window = std::make_unique<QWindow>();
  int runs = 0;
  // The bound is due at once, but no events are processed before the window is destroyed, so both
  // triggers are still pending then.
  RunWhenShown(*window, 0ms, [&runs] { ++runs; });
  window->show();
  window.reset();
  // A timer due after the bound has run out.
  bool later = false;
  QTimer::singleShot(20ms, [&later] { later = true; });
  // Turns the event loop long enough for a leftover callback to show itself.
  ASSERT_TRUE(WaitFor([&] { return later; }));
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace tolvane
