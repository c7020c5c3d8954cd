// SPDX-License-Identifier: GPL-3.0-or-later
// The caption clock on a real X desktop with a window manager and xterms,
// checked with xprop. Skipped when there is no display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <vector>

#include "desktop_tools.h"

namespace {

using tolvane::desktop::ClickAt;
using tolvane::desktop::ClientWindows;
using tolvane::desktop::EndProcess;
using tolvane::desktop::HasDisplay;
using tolvane::desktop::OtherProgram;
using tolvane::desktop::RunTool;
using tolvane::desktop::StripWindowOf;
using tolvane::desktop::TolvaneHome;
using tolvane::desktop::WaitFor;
using tolvane::desktop::WindowGeometry;
using tolvane::desktop::XpropBytes;

// True when `check` holds all the time for a while: long enough for a few
// of the clock's ticks.
bool HoldsFor(const std::function<bool()>& check, int milliseconds) {
  return !WaitFor([&] { return !check(); }, milliseconds);
}

// The title as the window manager reads it (_NET_WM_NAME, else WM_NAME);
// "" when the window has none or is gone.
QString Title(const QString& window) {
  const QString text = RunTool("xprop", {"-id", window, "_NET_WM_NAME", "WM_NAME"}).text;
  for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
    const QRegularExpression pattern(
        QStringLiteral("^%1\\([A-Z0-9_]+\\) = \"(.*)\"$").arg(QLatin1String(property)),
        QRegularExpression::MultilineOption);
    const auto match = pattern.match(text);
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}

// What the clock writes: the title, two blanks and <hh:mm:ss> on the right.
bool IsDecorated(const QString& title, const QString& own) {
  return QRegularExpression('^' + QRegularExpression::escape(own) + "  <\\d\\d:\\d\\d:\\d\\d>$")
      .match(title)
      .hasMatch();
}

QString ActiveWindow() {
  const auto match = QRegularExpression("window id # (0x[0-9a-f]+)")
                         .match(RunTool("xprop", {"-root", "_NET_ACTIVE_WINDOW"}).text);
  return match.hasMatch() ? match.captured(1) : QString();
}

bool SameWindow(const QString& a, const QString& b) {
  return !a.isEmpty() && !b.isEmpty() && a.toULongLong(nullptr, 16) == b.toULongLong(nullptr, 16);
}

// Tolvane and two xterms, each in a settings directory and runtime directory of its own.
class CaptionClockDesktopTest : public testing::Test {
 protected:
  TolvaneHome home;
  QProcess tolvane;
  std::vector<std::unique_ptr<QProcess>> xterms;
  QString strip;

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
  }
  void TearDown() override {
    for (auto& process : xterms) {
      process->kill();
      process->waitForFinished();
    }
    EndProcess(tolvane);
  }

  void StartTolvane() {
    tolvane.setProcessEnvironment(home.Environment());
    tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForStarted());
    ASSERT_TRUE(WaitFor([&] {
      strip = StripWindowOf(tolvane.processId()).value_or(QString());
      return !strip.isEmpty();
    }));
  }
  // An xterm that runs no shell, so nothing but the clock changes its title.
  // In a UTF-8 locale it writes a title beyond Latin-1 as compound text.
  QString StartXterm(const QString& title) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    process->setProcessEnvironment(environment);
    process->start("xterm", {"-title", title, "-geometry", "60x10", "-e", "sleep", "600"});
    if (!process->waitForStarted()) return {};
    QString window;
    // The clock may decorate it as soon as the window manager makes it active.
    WaitFor([&] {
      window = ClientWindows(process->processId()).value(0);
      return !window.isEmpty() && Title(window).startsWith(title);
    });
    xterms.push_back(std::move(process));
    return window;
  }
  bool Activate(const QString& window) {
    RunTool("wmctrl", {"-i", "-a", window});
    return WaitFor([&] { return SameWindow(ActiveWindow(), window); });
  }
  // A button of the Info toolbar, in the middle of the strip on a 1024-pixel screen.
  void ClickInfoButton(int leftTwips) {
    const int toolbarLeft = (1024 * 15 - 8625) / 2 / 15;
    ASSERT_TRUE(ClickAt(toolbarLeft + leftTwips / 15 + 10, 740 + 2 + 2 + 10));
  }
};

TEST_F(CaptionClockDesktopTest, ActiveWindowShowsTheTimeAndGetsItsTitleBack) {
  StartTolvane();
  const QString first = StartXterm("tolvane-clock-first");
  const QString second = StartXterm("tolvane-clock-second");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());

  ASSERT_TRUE(Activate(first));
  QElapsedTimer sinceActivation;
  sinceActivation.start();
  EXPECT_TRUE(WaitFor([&] { return IsDecorated(Title(first), "tolvane-clock-first"); }))
      << Title(first).toStdString();
  std::printf("decorated %lld ms after activation\n",
              static_cast<long long>(sinceActivation.elapsed()));
  // The seconds move on.
  const QString stamped = Title(first);
  EXPECT_TRUE(WaitFor([&] { return Title(first) != stamped; }, 3000));

  ASSERT_TRUE(Activate(second));
  EXPECT_TRUE(WaitFor([&] { return Title(first) == "tolvane-clock-first"; }, 3000))
      << Title(first).toStdString();
  EXPECT_TRUE(WaitFor([&] { return IsDecorated(Title(second), "tolvane-clock-second"); }))
      << Title(second).toStdString();

  // Our own strip is never decorated; the last other window keeps its clock.
  ASSERT_TRUE(Activate(strip));
  const QString before = Title(second);
  EXPECT_TRUE(WaitFor(
      [&] {
        const QString now = Title(second);
        return now != before && IsDecorated(now, "tolvane-clock-second");
      },
      3000));
  EXPECT_EQ(Title(strip), "Tolvane");
  EXPECT_EQ(Title(first), "tolvane-clock-first");
}

// Both title properties of a window as the server holds them, byte for byte.
QString RawTitle(const QString& window) {
  const auto id = window.toUInt(nullptr, 16);
  return XpropBytes(id, "_NET_WM_NAME") + "; " + XpropBytes(id, "WM_NAME");
}

// What xterm writes stays the xterm's: each title comes back as it was, and
// the xterm's own later title changes show, so no _NET_WM_NAME stays behind.
TEST_F(CaptionClockDesktopTest, TitlesComeBackByteForByte) {
  const QString titles[] = {"Привет, мир", "Καλημέρα κόσμε", "日本語 中文 한국어",
                            "Привет Δ – 東京 \U0001F680", "Café crème"};
  std::vector<QString> windows, before;
  for (const QString& title : titles) {
    windows.push_back(StartXterm(title));
    ASSERT_FALSE(windows.back().isEmpty()) << title.toStdString();
    before.push_back(RawTitle(windows.back()));
  }
  StartTolvane();
  // Each xterm in turn decorated, and given its title back when the next is active.
  for (std::size_t i = 0; i <= windows.size(); ++i) {
    const std::size_t next = i % windows.size();
    ASSERT_TRUE(Activate(windows[next]));
    EXPECT_TRUE(WaitFor([&] { return IsDecorated(Title(windows[next]), titles[next]); }))
        << Title(windows[next]).toStdString();
    if (i == 0) continue;
    const std::size_t previous = i - 1;
    EXPECT_TRUE(WaitFor([&] { return RawTitle(windows[previous]) == before[previous]; }, 3000))
        << RawTitle(windows[previous]).toStdString();
  }
  // The xterms given back, all but the first (active again), rename themselves.
  OtherProgram other;
  ASSERT_TRUE(other.Connected());
  for (std::size_t i = 1; i < windows.size(); ++i) {
    other.SetText(windows[i].toUInt(nullptr, 16), "WM_NAME", "STRING", "renamed");
    EXPECT_EQ(Title(windows[i]), "renamed") << titles[i].toStdString();
  }
}

TEST_F(CaptionClockDesktopTest, TaskManagerToolbarGivesTheTitleBackAndStopsTheClock) {
  StartTolvane();
  const QString xterm = StartXterm("tolvane-clock-tasks");
  ASSERT_FALSE(xterm.isEmpty());
  ASSERT_TRUE(Activate(xterm));
  ASSERT_TRUE(WaitFor([&] { return IsDecorated(Title(xterm), "tolvane-clock-tasks"); }));

  ClickInfoButton(360);  // Button(58), "Task Manager Toolbar"
  EXPECT_TRUE(WaitFor([&] { return Title(xterm) == "tolvane-clock-tasks"; }, 3000))
      << Title(xterm).toStdString();
  ASSERT_TRUE(Activate(xterm));
  EXPECT_TRUE(HoldsFor([&] { return Title(xterm) == "tolvane-clock-tasks"; }, 2500))
      << Title(xterm).toStdString();
}

TEST_F(CaptionClockDesktopTest, SwitchingTheClockOffInItsDialogGivesTheTitleBack) {
  StartTolvane();
  const QString xterm = StartXterm("tolvane-clock-dialog");
  ASSERT_FALSE(xterm.isEmpty());
  ASSERT_TRUE(Activate(xterm));
  ASSERT_TRUE(WaitFor([&] { return IsDecorated(Title(xterm), "tolvane-clock-dialog"); }));

  ClickInfoButton(2760);  // Button(44), "Caption Time Setup..."
  QString dialog;
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& window : ClientWindows(tolvane.processId()))
      if (Title(window) == "Caption Time") dialog = window;
    return !dialog.isEmpty();
  }));
  const auto g = WindowGeometry(dialog);
  ASSERT_TRUE(g);
  // "Enabled" sits 270 x 1140 twips into the dialog.
  ASSERT_TRUE(ClickAt(g->x + 18 + 8, g->y + 76 + 10));
  EXPECT_TRUE(WaitFor([&] { return Title(xterm) == "tolvane-clock-dialog"; }, 3000))
      << Title(xterm).toStdString();
  ASSERT_TRUE(ClickAt(g->x + 47 + 28, g->y + 118 + 12));  // "OK", 705 x 1770 twips into the dialog
  EXPECT_TRUE(WaitFor([&] { return !ClientWindows(tolvane.processId()).contains(dialog); }));
  ASSERT_TRUE(Activate(xterm));
  EXPECT_TRUE(HoldsFor([&] { return Title(xterm) == "tolvane-clock-dialog"; }, 2500))
      << Title(xterm).toStdString();
}

TEST_F(CaptionClockDesktopTest, ExitGivesTheTitleBack) {
  StartTolvane();
  const QString xterm = StartXterm("tolvane-clock-exit");
  ASSERT_FALSE(xterm.isEmpty());
  ASSERT_TRUE(Activate(xterm));
  ASSERT_TRUE(WaitFor([&] { return IsDecorated(Title(xterm), "tolvane-clock-exit"); }));

  ASSERT_TRUE(ClickAt(2 + 2 + 10, 740 + 2 + 2 + 10));  // the exit button
  QString question;
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& window : ClientWindows(tolvane.processId()))
      if (Title(window) == "Exit Tolvane?") question = window;
    return !question.isEmpty();
  }));
  // While our own question is active the xterm keeps its clock.
  EXPECT_TRUE(IsDecorated(Title(xterm), "tolvane-clock-exit")) << Title(xterm).toStdString();
  // Typed to the focused window: "key --window" can leave the key held down
  // when the window goes on the key press.
  RunTool("xdotool", {"windowactivate", "--sync", question});
  RunTool("xdotool", {"key", "y"});
  ASSERT_TRUE(tolvane.waitForFinished(10000));
  EXPECT_EQ(Title(xterm), "tolvane-clock-exit");
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
