// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on a real X desktop with a window manager, checked with
// the desktop's own tools. Skipped when there is no display.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstring>

#include "desktop_tools.h"

namespace {

using tolvane::desktop::ClickAt;
using tolvane::desktop::ClientWindows;
using tolvane::desktop::EndProcess;
using tolvane::desktop::RunTool;
using tolvane::desktop::StripWindowOf;
using tolvane::desktop::WaitFor;
using tolvane::desktop::WindowGeometry;

QString Property(const QString& window, const QString& name) {
  return tolvane::desktop::Xprop(window, name);
}

// One Tolvane process with a settings directory and runtime directory of its own.
class DesktopTest : public testing::Test {
 protected:
  // Declared before the process, so it is destroyed after it.
  tolvane::desktop::TolvaneHome home;
  QProcess tolvane;

  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, with a process that
    // was never started.
    if (!tolvane::desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
  }
  void TearDown() override { EndProcess(tolvane); }

  QString IniPath() const { return home.Path() + "/config/tolvane/Tolvane.Ini"; }
  // A file that cannot be opened reads as empty, so a comparison with expected text fails.
  QByteArray ReadIni() const {
    QFile file(IniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Takes the process as an argument so that a test can start a second one in the same home. A
  // failed ASSERT leaves only this helper; the test itself goes on and fails at its next wait.
  void Start(QProcess& process) {
    process.setProcessEnvironment(home.Environment());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(process.waitForStarted());
  }

  // Empty if no strip turns up before WaitFor gives up; callers assert on that.
  QString WaitForStrip() {
    QString strip;
    WaitFor([&] {
      strip = StripWindowOf(tolvane.processId()).value_or(QString());
      return !strip.isEmpty();
    });
    return strip;
  }
  // The quotes around the title make the match exact: "Tolvane" does not find a window titled
  // "Tolvane Help".
  QString WaitForWindowTitled(const QString& title) {
    QString found;
    WaitFor([&] {
      for (const QString& window : ClientWindows(tolvane.processId()))
        if (Property(window, "_NET_WM_NAME").contains('"' + title + '"')) found = window;
      return !found.isEmpty();
    });
    return found;
  }
};

TEST_F(DesktopTest, StripIsDockedOnTopAndReservesItsEdge) {
  Start(tolvane);
  const QString strip = WaitForStrip();
  ASSERT_FALSE(strip.isEmpty());
  const auto g = WindowGeometry(strip);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, 0);
  // The numbers in these tests hold for a screen of 1024 x 768 with a strip 28 pixels high, whose
  // top is then at 740.
  EXPECT_EQ(g->y, 768 - 28);
  EXPECT_EQ(g->width, 1024);
  EXPECT_TRUE(WaitFor([&] {
    return Property(strip, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE");
  })) << Property(strip, "_NET_WM_STATE").toStdString();
  // The first four numbers are the widths reserved left, right, top and bottom; the last pair is
  // the bottom edge's extent, 0 to 1023, both ends included.
  EXPECT_EQ(Property(strip, "_NET_WM_STRUT_PARTIAL"),
            "_NET_WM_STRUT_PARTIAL(CARDINAL) = 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 1023");
  // The window manager works this out from the strut in its own time, hence the wait.
  EXPECT_TRUE(WaitFor([] {
    return RunTool("xprop", {"-root", "_NET_WORKAREA"}).text.contains("= 0, 0, 1024, 740");
  })) << RunTool("xprop", {"-root", "_NET_WORKAREA"}).text.toStdString();

  // A maximised window stops at the strip.
  QProcess xterm;
  xterm.start("xterm", {"-title", "tolvane-maximise-me"});
  ASSERT_TRUE(xterm.waitForStarted());
  QString xtermWindow;
  ASSERT_TRUE(WaitFor([&] {
    xtermWindow = ClientWindows(xterm.processId()).value(0);
    return !xtermWindow.isEmpty();
  }));
  RunTool("wmctrl", {"-i", "-r", xtermWindow, "-b", "add,maximized_vert,maximized_horz"});
  // The state alone could be set before the window has been resized. The lower edge must be at 740
  // or above, and the height over 600 shows that the window really grew.
  EXPECT_TRUE(WaitFor([&] {
    const auto x = WindowGeometry(xtermWindow);
    return x && Property(xtermWindow, "_NET_WM_STATE").contains("MAXIMIZED_VERT") &&
           x->y + x->height <= 740 && x->height > 600;
  }));
  xterm.kill();
  xterm.waitForFinished();
}

TEST_F(DesktopTest, StripMinimisesWithTheTimeInItsTitleAndCannotBeMaximised) {
  Start(tolvane);
  const QString strip = WaitForStrip();
  ASSERT_FALSE(strip.isEmpty());
  RunTool("wmctrl", {"-i", "-r", strip, "-b", "add,maximized_vert,maximized_horz"});
  // The strip puts itself back to normal at once.
  EXPECT_TRUE(WaitFor([&] {
    const auto g = WindowGeometry(strip);
    return !Property(strip, "_NET_WM_STATE").contains("MAXIMIZED") && g && g->height == 28;
  }));
  // Minimising goes through the window manager, so both the state and the title are polled.
  RunTool("xdotool", {"windowminimize", strip});
  EXPECT_TRUE(WaitFor([&] { return Property(strip, "WM_STATE").contains("Iconic"); }));
  EXPECT_TRUE(WaitFor([&] {
    // Wants angle brackets around something with two digits in a row, such as "<12:34>", and
    // leaves the rest of the time format open.
    return QRegularExpression("_NET_WM_NAME\\(UTF8_STRING\\) = \"<.*\\d\\d.*>\"")
        .match(Property(strip, "_NET_WM_NAME"))
        .hasMatch();
  })) << Property(strip, "_NET_WM_NAME").toStdString();
}

TEST_F(DesktopTest, SecondInstanceEndsAtOnceWithoutAWindow) {
  Start(tolvane);
  // Waiting for the strip makes sure that the first instance is up; otherwise the two would race.
  ASSERT_FALSE(WaitForStrip().isEmpty());
  QProcess second;
  Start(second);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(ClientWindows(second.processId()).size(), 0);
}

TEST_F(DesktopTest, EverythingRestrictedShowsTheMessageOnlyAndLeavesTheFile) {
  const QByteArray restricted =
      "[Restrictions]\r\nMainEnable=False\r\nTaskEnable=False\r\nTimeEnable=False\r\n"
      "InfoEnable=False\r\nCDPlEnable=False\r\nMediaEnable=False\r\n";
  ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", restricted));
  Start(tolvane);
  const QString box = WaitForWindowTitled("Tolvane");
  ASSERT_FALSE(box.isEmpty());
  // The height tells the message box from the strip.
  EXPECT_NE(WindowGeometry(box)->height, 28);
  // xdotool sends the key to whatever window is active, so --sync waits until that is the box.
  RunTool("xdotool", {"windowactivate", "--sync", box});
  RunTool("xdotool", {"key", "Return"});
  ASSERT_TRUE(tolvane.waitForFinished(10000));
  EXPECT_EQ(tolvane.exitCode(), 0);
  // Byte for byte, CR LF included: ending from the message must not write settings.
  EXPECT_EQ(ReadIni(), restricted);
}

TEST_F(DesktopTest, ExitButtonAnsweredYesSavesTheSettings) {
  // The comment and the bare LF line ends are there to be found again after the save.
  ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", "; kept\n[Settings]\nToolbar=4\n"));
  Start(tolvane);
  const QString strip = WaitForStrip();
  ASSERT_FALSE(strip.isEmpty());
  // The exit button sits 2 px into the strip's left cell, 21 px square.
  ASSERT_TRUE(ClickAt(2 + 2 + 10, 740 + 2 + 2 + 10));
  const QString question = WaitForWindowTitled("Exit Tolvane?");
  ASSERT_FALSE(question.isEmpty());
  RunTool("xdotool", {"windowactivate", "--sync", question});
  RunTool("xdotool", {"key", "y"});
  ASSERT_TRUE(tolvane.waitForFinished(10000));
  EXPECT_EQ(tolvane.exitCode(), 0);
  const QByteArray saved = ReadIni();
  EXPECT_TRUE(saved.startsWith("; kept\n[Settings]\n")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("Toolbar=4")) << saved.toStdString();
  // Neither this key nor the [Alarms] section was in the file at the start, so finding them proves
  // that the settings were written.
  EXPECT_TRUE(saved.contains("SaveSettingsOnExit=True")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("[Alarms]")) << saved.toStdString();
}

TEST_F(DesktopTest, EndSignalsGiveTheDecoratedTitleBackAndSaveNothing) {
  const QByteArray settings = "; mine\n[Settings]\nToolbar=3\n";
  // Each signal gets a fresh file, a fresh Tolvane and a fresh xterm, so no round depends on the
  // one before.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", settings));
    QProcess strip;
    Start(strip);
    ASSERT_TRUE(WaitFor([&] { return !ClientWindows(strip.processId()).isEmpty(); }));
    // The signal's number is part of the title, for instance tolvane-ended-by-15 for SIGTERM, so
    // the rounds cannot be confused.
    const QString title = QStringLiteral("tolvane-ended-by-%1").arg(signal);
    QProcess xterm;
    xterm.start("xterm", {"-title", title});
    ASSERT_TRUE(xterm.waitForStarted());
    QString window;
    ASSERT_TRUE(WaitFor([&] {
      window = ClientWindows(xterm.processId()).value(0);
      return !window.isEmpty();
    }));
    // The new xterm is active: the clock is written into its title.
    EXPECT_TRUE(WaitFor([&] { return Property(window, "_NET_WM_NAME").contains("  <"); }))
        << Property(window, "_NET_WM_NAME").toStdString();
    // The system call, because QProcess::kill sends SIGKILL, which no program can handle.
    ASSERT_EQ(kill(static_cast<pid_t>(strip.processId()), signal), 0);
    ASSERT_TRUE(strip.waitForFinished(10000));
    // A process that dies of a signal is reported as a crash, so a normal exit shows that the
    // signal was handled.
    EXPECT_EQ(strip.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(strip.exitCode(), 0);
    // Read once, without waiting: the title has to be back by the time the process has ended.
    // WM_NAME must match exactly, while _NET_WM_NAME only has to be free of the clock.
    EXPECT_EQ(Property(window, "WM_NAME"), "WM_NAME(STRING) = \"" + title + '"');
    EXPECT_FALSE(Property(window, "_NET_WM_NAME").contains('<'))
        << Property(window, "_NET_WM_NAME").toStdString();
    EXPECT_EQ(ReadIni(), settings);
    xterm.kill();
    xterm.waitForFinished();
  }
}

// Runs without a display of its own: the program must say so before Qt aborts.
TEST(WithoutADisplay, TolvaneSaysItCannotOpenTheDisplayAndEndsWithAStatus) {
  // Does not use the fixture, which would skip the test on a machine without a display, just where
  // it can run as well.
  tolvane::desktop::TolvaneHome home;
  ASSERT_TRUE(home.Prepare());
  // Two cases: no DISPLAY variable at all, and one that names a display where no server is
  // expected.
  for (const char* display : {"", ":4711"}) {
    SCOPED_TRACE(*display ? display : "no DISPLAY");
    QProcessEnvironment environment = home.Environment();
    if (*display) {
      environment.insert("DISPLAY", display);
    } else {
      environment.remove("DISPLAY");
    }
    QProcess tolvane;
    tolvane.setProcessEnvironment(environment);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForFinished(10000));
    // Qt ends a program by aborting when it cannot reach a display, which would count as a crash
    // here. Status 1 with a normal exit shows that Tolvane got there first.
    EXPECT_EQ(tolvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tolvane.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(tolvane.readAllStandardError());
    EXPECT_TRUE(said.startsWith("tolvane: cannot open the X display")) << said.toStdString();
    // The word comes from Qt's own message about a platform plugin that will not start.
    EXPECT_FALSE(said.contains("Reinstalling")) << said.toStdString();
  }
}

}  // namespace

// The event loops in WaitFor need an application object. The core one opens no display, so the
// tests can start without one and skip or run as they should.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
