// SPDX-License-Identifier: GPL-3.0-or-later
// The help of the whole program on a real X desktop with a window manager:
// the Help button of the Info toolbar opens the manual beside the program on
// its keyword search, and the exit closes it. Skipped without a display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "desktop_tools.h"

namespace {

using tolvane::desktop::ClickAt;
using tolvane::desktop::ClientWindows;
using tolvane::desktop::EndProcess;
using tolvane::desktop::RunTool;
using tolvane::desktop::StripWindowOf;
using tolvane::desktop::WaitFor;

// Where the strip's buttons are at 1024 x 768 and 15 twips a pixel.
constexpr int kButtonRow = 740 + 14;
constexpr int kExitButton = 14;
constexpr int kHelpButton = 517;  // on the Info toolbar

class HelpDesktopTest : public testing::Test {
 protected:
  tolvane::desktop::TolvaneHome home;
  QProcess tolvane;

  void SetUp() override {
    if (!tolvane::desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", "[Settings]\nToolbar=3\n"));
  }
  void TearDown() override { EndProcess(tolvane); }

  // The window of Tolvane whose title is `title`, or that begins with it.
  QString WindowTitled(const QString& title, bool prefix = false) {
    for (const QString& window : ClientWindows(tolvane.processId())) {
      const QString name = tolvane::desktop::Xprop(window, "_NET_WM_NAME");
      if (name.contains("= \"" + title + (prefix ? "" : "\""))) return window;
    }
    return {};
  }
  QString WaitForWindowTitled(const QString& title, bool prefix = false) {
    QString found;
    WaitFor([&] { return !(found = WindowTitled(title, prefix)).isEmpty(); });
    return found;
  }
};

TEST_F(HelpDesktopTest, TheHelpButtonOpensTheKeywordSearchAndTheExitClosesIt) {
  tolvane.setProcessEnvironment(home.Environment());
  tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
  tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
  ASSERT_TRUE(tolvane.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return StripWindowOf(tolvane.processId()).has_value(); }));

  ASSERT_TRUE(ClickAt(kHelpButton, kButtonRow));
  const QString viewer = WaitForWindowTitled("Tolvane Help");
  ASSERT_FALSE(viewer.isEmpty());
  // Its collection is kept in the user's cache.
  EXPECT_TRUE(QFileInfo::exists(home.Path() + "/cache/tolvane/help/tolvane.qhc"));

  // The keyword filter has the focus: what is typed finds the keyword, and
  // Enter shows its topic, which the title names.
  RunTool("xdotool", {"type", "--delay", "20", "tolvane-pro"});
  RunTool("xdotool", {"key", "Return"});
  EXPECT_TRUE(WaitFor([&] { return WindowTitled("Tolvane Help - tolvane-profile") == viewer; }))
      << tolvane::desktop::Xprop(viewer, "_NET_WM_NAME").toStdString();

  // A second click brings the same viewer back; no second one opens.
  ASSERT_TRUE(ClickAt(kHelpButton, kButtonRow));
  EXPECT_EQ(WaitForWindowTitled("Tolvane Help", true), viewer);
  EXPECT_EQ(ClientWindows(tolvane.processId()).size(), 2);

  ASSERT_TRUE(ClickAt(kExitButton, kButtonRow));
  const QString question = WaitForWindowTitled("Exit Tolvane?");
  ASSERT_FALSE(question.isEmpty());
  EXPECT_EQ(WindowTitled("Tolvane Help", true), viewer);  // still open while asking
  RunTool("xdotool", {"windowactivate", "--sync", question});
  RunTool("xdotool", {"key", "y"});
  ASSERT_TRUE(tolvane.waitForFinished(10000));
  EXPECT_EQ(tolvane.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tolvane.exitCode(), 0);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
