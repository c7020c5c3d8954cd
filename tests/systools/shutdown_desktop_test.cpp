// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on a real X desktop: the Shutdown submenu reaching
// python3-dbusmock's logind on a system bus of the test's own, and the
// screen saver button reaching the X server. Skipped without a display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "desktop_tools.h"
#include "private_bus.h"

namespace tolvane {
namespace {

using desktop::ClickAt;
using desktop::ClientWindows;
using desktop::EndProcess;
using desktop::PrivateBus;
using desktop::RunTool;
using desktop::WaitFor;

constexpr char kLogind[] = "org.freedesktop.login1";

class ShutdownDesktopTest : public testing::Test {
 protected:
  desktop::TolvaneHome home;
  std::unique_ptr<PrivateBus> systemBus;
  QProcess tolvane;

  void SetUp() override {
    if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    systemBus = std::make_unique<PrivateBus>(PrivateBus::Type::System);
    ASSERT_TRUE(systemBus->Started());
  }
  void TearDown() override {
    EndProcess(tolvane);
    desktop::ResetScreenSaver();
  }

  // Tolvane on the Info toolbar, with the test's bus as its system bus.
  void StartTolvane() {
    QProcessEnvironment environment = home.Environment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", systemBus->Address());
    tolvane.setProcessEnvironment(environment);
    tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForStarted());
    // Docked: 28 pixels high along the bottom of the 768-pixel screen.
    ASSERT_TRUE(WaitFor([&] {
      const auto strip = desktop::StripWindowOf(tolvane.processId());
      const auto g = strip ? desktop::WindowGeometry(*strip) : std::nullopt;
      return g && g->y == 740;
    }));
  }
  // A button of the Info toolbar, in the middle of the strip on a 1024-pixel screen.
  void ClickInfoButton(int leftTwips) {
    const int toolbarLeft = (1024 * 15 - 8625) / 2 / 15;
    ASSERT_TRUE(ClickAt(toolbarLeft + leftTwips / 15 + 10, 740 + 2 + 2 + 10));
  }
  // Whether a popup menu is on top of everything: an override-redirect window.
  static bool PopupShown() {
    const auto windows = desktop::ViewableTopLevels();
    return !windows.empty() && desktop::IsOverrideRedirect(windows.back());
  }
};

TEST_F(ShutdownDesktopTest, ShutdownWindowsFromTheShutdownButtonPowersOffThroughLogind) {
  ASSERT_TRUE(systemBus->StartMock({"--template", "logind"}, kLogind));
  StartTolvane();
  ClickInfoButton(3480);
  ASSERT_TRUE(WaitFor(PopupShown));
  // "&Shutdown Windows" by its accelerator.
  RunTool("xdotool", {"key", "s"});
  const QStringList powerOff{"CanPowerOff()", "PowerOff(true)"};
  EXPECT_TRUE(WaitFor([&] {
    return systemBus->MockCalls(kLogind, "/org/freedesktop/login1") == powerOff;
  })) << systemBus->MockCalls(kLogind, "/org/freedesktop/login1").join(' ').toStdString();
  EXPECT_EQ(tolvane.state(), QProcess::Running);
}

TEST_F(ShutdownDesktopTest, TheScreenSaverButtonStartsTheXServersScreenSaver) {
  StartTolvane();
  desktop::ResetScreenSaver();
  ASSERT_EQ(desktop::ScreenSaverOn(), false);
  ClickInfoButton(3810);
  EXPECT_TRUE(WaitFor([] { return desktop::ScreenSaverOn() == true; }));
}

}  // namespace
}  // namespace tolvane
