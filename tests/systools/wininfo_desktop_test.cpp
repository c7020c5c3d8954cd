// SPDX-License-Identifier: GPL-3.0-or-later
// The "Window Info" window on a real X desktop with a window manager: the
// pointer is moved with xdotool over other programs' windows (xterm,
// xmessage, the root), and the lines are compared with what xwininfo and
// xprop report. Skipped without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "systools/window_info.h"
#include "test_strip_host.h"

namespace tolvane {
namespace {

using desktop::ChildWindow;
using desktop::ChildWindows;
using desktop::DecimalWindowId;
using desktop::HasDisplay;
using desktop::HasNetWmState;
using desktop::RunTool;
using desktop::WaitFor;

// The real window services, with a count of the pointer's queries and a
// hook that runs right after the window under the pointer is found.
class WatchedWindows final : public WindowServices {
 public:
  explicit WatchedWindows(WindowServices& real) : real_(real) {}

  // Rises by one with each GetCursorPos, so two equal readings show that nobody asked for the
  // pointer in between. Tests use it to tell a stopped timer from one whose polls merely find the
  // same window again.
  int pointerQueries = 0;
  // Gets the window just found, before the caller does, so a test can change the desktop between
  // the lookup and the reads that follow. Empty means no hook; one that captures a test's locals
  // has to be cleared before they go.
  std::function<void(HWND)> afterWindowFromPoint;

  ScreenPoint GetCursorPos() override {
    ++pointerQueries;
    return real_.GetCursorPos();
  }
  HWND WindowFromPoint(ScreenPoint point) override {
    const HWND window = real_.WindowFromPoint(point);
    if (afterWindowFromPoint) afterWindowFromPoint(window);
    return window;
  }
  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override {
    return real_.SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
  }
  WindowState GetWindowState(HWND window) override { return real_.GetWindowState(window); }
  void SetWindowState(HWND window, WindowState state) override {
    real_.SetWindowState(window, state);
  }
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override {
    real_.ReserveBottomEdge(window, band);
  }
  HWND GetWindow(HWND window, unsigned relation) override {
    return real_.GetWindow(window, relation);
  }
  int GetWindowTextLength(HWND window) override { return real_.GetWindowTextLength(window); }
  int GetWindowText(HWND window, QString& text, int maxCount) override {
    return real_.GetWindowText(window, text, maxCount);
  }
  bool SetWindowText(HWND window, const QString& text) override {
    return real_.SetWindowText(window, text);
  }
  HWND FindWindow(const QString& title) override { return real_.FindWindow(title); }
  HWND GetActiveWindow() override { return real_.GetActiveWindow(); }
  HWND GetParent(HWND window) override { return real_.GetParent(window); }
  int GetClassName(HWND window, QString& className, int maxCount) override {
    return real_.GetClassName(window, className, maxCount);
  }
  long SendMessage(HWND window, unsigned message, unsigned long wParam, long lParam) override {
    return real_.SendMessage(window, message, wParam, lParam);
  }
  bool SetActiveWindow(HWND window) override { return real_.SetActiveWindow(window); }

 private:
  // Not owned: the wrapped services must outlive this object, which is why TearDown resets the
  // wrapper before the platform.
  WindowServices& real_;
};

// Another program's window on the desktop, ended with the test.
class Client {
 public:
  Client(const QString& program, const QStringList& arguments, const QString& title)
      : title_(title) {
    // start() can return before the program runs. Window() does the waiting, so a program that
    // cannot be started shows up there as an empty result.
    process_.start(program, arguments);
  }
  ~Client() {
    // A QProcess destroyed while its program runs prints a warning, so the program is killed and
    // waited for first. After End() both calls find nothing running and do no harm.
    process_.kill();
    process_.waitForFinished();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The top-level window the program made, once the window manager shows it.
  std::optional<std::uint32_t> Window() {
    if (!process_.waitForStarted()) return std::nullopt;
    // The title is escaped and anchored at both ends, so it is matched literally and a longer
    // title containing it is not. Just the first line of the output counts; without output,
    // value(0) is an empty string, which toUInt refuses below.
    const QString found = RunTool("xdotool", {"search", "--sync", "--onlyvisible", "--name",
                                              '^' + QRegularExpression::escape(title_) + '$'})
                              .text.split('\n')
                              .value(0)
                              .trimmed();
    bool ok = false;
    const std::uint32_t window = found.toUInt(&ok);
    if (!ok || !WaitFor([window] { return desktop::IsViewable(window); })) return std::nullopt;
    return window;
  }
  // Ends the program while this object still lives, for a test that watches what the lines show
  // once the window is gone.
  void End() {
    process_.kill();
    process_.waitForFinished();
  }

 private:
  QString title_;
  QProcess process_;
};

// Puts the real window services behind WatchedWindows and hands those to a strip host, so the
// window under test polls the live desktop through the counter and the hook. The window itself,
// info, is null until Open() makes it, so OwnWindow() and Lines() need Open() first.
class WindowInfoDesktop : public testing::Test {
 protected:
  desktop::TolvaneHome home;
  desktop::ScopedEnvironment environment;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<WatchedWindows> windows;
  std::unique_ptr<TestStripHost> host;
  std::unique_ptr<ID> info;

  void SetUp() override {
    // GTEST_SKIP leaves SetUp here and the test body is not run, but TearDown still is. The
    // pointers are then null, and resetting them does nothing.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    home.UseInThisProcess(environment);
    platform = std::make_unique<Platform>(MakeRealPlatform());
    windows = std::make_unique<WatchedWindows>(*platform->windows);
    host = std::make_unique<TestStripHost>(*windows, *platform->system, *platform->keyboard,
                                           *platform->shell, *platform->ui, *platform->clock);
  }
  void TearDown() override {
    // Users go before what they use: the window before its host, the host before the watched
    // services it was built on, and those before the platform they refer to.
    info.reset();
    host.reset();
    windows.reset();
    platform.reset();
  }
  std::uint32_t OwnWindow() const { return static_cast<std::uint32_t>(info->winId()); }
  // Shows the window where it does not cover the places the tests point at.
  void Open() {
    ShowWindowInfo(*host, info);
    // Bottom left of a screen 768 high, 40 pixels clear of its edge: a frame 300 high lands at y =
    // 768 - 300 - 40 = 428. The programs are placed near the top, at +100+80, and the bare spot
    // used is (1000, 20).
    info->move(0, 768 - info->frameGeometry().height() - 40);
    ASSERT_TRUE(WaitFor([&] { return desktop::IsViewable(OwnWindow()); }));
  }
  void PointAt(QPoint point) { ASSERT_TRUE(desktop::MovePointer(point.x(), point.y())); }
  std::vector<QString> Lines() const {
    // The rows come in threes of caption, handle and class: 0 to 2 for the window under the
    // pointer, 3 to 5 for its parent, 6 to 8 for its primogenitor.
    std::vector<QString> lines;
    for (int row = 0; row < 9; ++row) lines.push_back(info->Value(row));
    return lines;
  }
  // Waits until the timer's polls show these lines.
  bool Shows(const std::vector<QString>& lines) {
    return WaitFor([&] { return Lines() == lines; }, 5000);
  }
  static QRect OnScreen(std::uint32_t window) {
    const auto g = desktop::WindowGeometry(desktop::HexWindowId(window));
    return g ? QRect(g->x, g->y, g->width, g->height) : QRect();
  }
  // The lines for a failure's message.
  std::string Shown() const {
    std::string text;
    // The brackets make empty lines visible: an empty caption before a handle reads "[] [6291483]
    // ".
    for (const QString& line : Lines()) text += '[' + line.toStdString() + "] ";
    return text;
  }
};

TEST_F(WindowInfoDesktop, XtermsInnerWindowHasTheXtermAsParentAndPrimogenitor) {
  // The title ends in three blanks and the expected captions have none, so this also covers
  // trimming on a real window. The search for the window needs the title with its blanks.
  Client xterm("xterm", {"-geometry", "60x10+100+80", "-T", "Window info   "}, "Window info   ");
  const auto client = xterm.Window();
  ASSERT_TRUE(client);
  const std::vector<ChildWindow> inner = ChildWindows(*client);
  ASSERT_EQ(inner.size(), 1u);
  const QString xtermId = DecimalWindowId(*client);
  Open();
  // The centre of the inner window is inside the xterm, where the pointer meets the inner window
  // and not the titled one. That one has neither caption nor class, so rows 0 and 2 are expected
  // empty.
  PointAt(inner[0].geometry.center());
  const std::vector<QString> expected = {
      "", inner[0].decimalId, "", "Window info", xtermId, "XTerm", "Window info", xtermId, "XTerm"};
  EXPECT_TRUE(Shows(expected)) << Shown();

  const QString artefacts = QStringLiteral(TOLVANE_TEST_ARTEFACTS);
  QDir().mkpath(artefacts);
  // The frame's rectangle is grabbed from the whole screen, so the picture includes the window
  // manager's decoration as well as the lines.
  const QRect shown = info->frameGeometry();
  EXPECT_TRUE(QGuiApplication::primaryScreen()
                  ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                  .save(artefacts + "/window-info.png"));

  // The title bar of the frame around it belongs to the xterm itself.
  const QRect place = OnScreen(*client);
  // The rectangle is that of the client without its frame, so five pixels above its top edge is in
  // the title bar: a client whose top is at 100 is pointed at with y = 95.
  PointAt({place.center().x(), place.top() - 5});
  EXPECT_TRUE(Shows({"Window info", xtermId, "XTerm", "", "0", "", "", "0", ""})) << Shown();
}

TEST_F(WindowInfoDesktop, XmessagesButtonIsAChildOfAChild) {
  Client xmessage("xmessage", {"-geometry", "+100+80", "-title", "Child of a child", "Hello"},
                  "Child of a child");
  const auto client = xmessage.Window();
  ASSERT_TRUE(client);
  // The client holds a form, which holds the text and, below it, the button.
  const std::vector<ChildWindow> form = ChildWindows(*client);
  ASSERT_EQ(form.size(), 1u);
  const std::vector<ChildWindow> inForm = ChildWindows(form[0].id);
  ASSERT_EQ(inForm.size(), 2u);
  // Picked by position, since the lower of the two is the button; the order in which the children
  // are listed does not matter.
  const ChildWindow& button =
      inForm[0].geometry.top() > inForm[1].geometry.top() ? inForm[0] : inForm[1];
  const QString xmessageId = DecimalWindowId(*client);
  Open();
  // Three levels deep, the parent (the form) and the primogenitor (the xmessage) are different
  // windows, so a mix-up of rows 3 to 5 with rows 6 to 8 shows here. Over the xterm the two are
  // the same.
  PointAt(button.geometry.center());
  EXPECT_TRUE(Shows({"", button.decimalId, "", "", form[0].decimalId, "", "Child of a child",
                     xmessageId, "Xmessage"}))
      << Shown();
}

TEST_F(WindowInfoDesktop, OverTheBareDesktopTheRootIsTheWindow) {
  Open();
  PointAt({1000, 20});
  EXPECT_TRUE(Shows({"", desktop::RootWindowDecimalId(), "", "", "0", "", "", "0", ""})) << Shown();
}

TEST_F(WindowInfoDesktop, AWindowThatGoesWhilePolledIsNoWindow) {
  // Captured from the start, so that anything printed about a window that has gone, in either half
  // of the test, fails the last check.
  testing::internal::CaptureStderr();
  {
    Client xterm("xterm", {"-geometry", "60x10+100+80", "-T", "Soon gone"}, "Soon gone");
    const auto client = xterm.Window();
    ASSERT_TRUE(client);
    Open();
    PointAt(OnScreen(*client).center());
    // Row 6, not row 0: the centre of the xterm is its inner window, which has no caption, so the
    // title appears as the primogenitor's.
    ASSERT_TRUE(WaitFor([&] { return info->Value(6) == "Soon gone"; }));
    xterm.End();
    EXPECT_TRUE(Shows({"", desktop::RootWindowDecimalId(), "", "", "0", "", "", "0", ""}))
        << Shown();
  }

  // Gone between finding the window under the pointer and reading it.
  desktop::OtherProgram other;
  ASSERT_TRUE(other.Connected());
  const xcb_window_t doomed = other.CreateTitledWindow("Doomed");
  // WM_CLASS holds two strings, each ended by a null byte. The length, 7 + 7 = 14, has to be
  // given, because a view made from the literal alone would stop at the first null.
  other.SetText(doomed, "WM_CLASS", "STRING", std::string_view("doomed\0Doomed\0", 14));
  other.Map(doomed);
  ASSERT_TRUE(WaitFor([&] { return desktop::WmState(doomed) == "Normal"; }));
  PointAt(other.Geometry(doomed).center());
  ASSERT_TRUE(WaitFor([&] { return info->Value(0) == "Doomed"; }));
  info->Timer1.stop();  // only the poll below runs
  // Destroys the window after its id has been found but before its texts are read. The hook refers
  // to locals of this test, so it is emptied right after the one poll.
  windows->afterWindowFromPoint = [&](HWND window) {
    if (window == HWND{doomed}) other.Destroy(doomed);
  };
  info->PollWindowUnderPointer();
  windows->afterWindowFromPoint = {};
  // The id already found stays in row 1 and everything read afterwards comes out empty or "0". In
  // the first half the lookup itself came after the end, so the root was shown.
  EXPECT_EQ(Lines(),
            (std::vector<QString>{"", QString::number(doomed), "", "", "0", "", "", "0", ""}));
  // Lets events still queued for the vanished window be handled before the captured output is
  // compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(WindowInfoDesktop, FreezingStopsTheLinesAndThePolls) {
  Client xterm("xterm", {"-geometry", "60x10+100+80", "-T", "Frozen over"}, "Frozen over");
  const auto client = xterm.Window();
  ASSERT_TRUE(client);
  Open();
  PointAt(OnScreen(*client).center());
  ASSERT_TRUE(WaitFor([&] { return info->Value(6) == "Frozen over"; }));
  info->ToggleStatus.click();
  ASSERT_EQ(info->ToggleStatus.text(), "Unfreeze Data");
  EXPECT_FALSE(info->Timer1.isActive());
  const std::vector<QString> frozen = Lines();
  const int polls = windows->pointerQueries;
  PointAt({1000, 20});
  // Called by hand, because the stopped timer would hide a poll that ignores freezing. The
  // unchanged count shows that a frozen poll returns before it even asks for the pointer.
  info->PollWindowUnderPointer();
  QCoreApplication::processEvents();
  EXPECT_EQ(Lines(), frozen);
  EXPECT_EQ(windows->pointerQueries, polls);
  info->ToggleStatus.click();
  // The pointer has been over the bare desktop since before the second click, so the root's id can
  // come only from polls that have resumed.
  EXPECT_TRUE(WaitFor([&] { return info->Value(1) == desktop::RootWindowDecimalId(); }));
}

TEST_F(WindowInfoDesktop, StayOnTopSetsAndClearsAboveAsXpropShows) {
  Open();
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(OwnWindow(), "_NET_WM_STATE_ABOVE"); }))
      << desktop::Xprop(OwnWindow(), "_NET_WM_STATE").toStdString();
  info->Check1.click();
  EXPECT_FALSE(info->Check1.isChecked());
  EXPECT_TRUE(WaitFor([&] { return !HasNetWmState(OwnWindow(), "_NET_WM_STATE_ABOVE"); }));
  info->Check1.click();
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(OwnWindow(), "_NET_WM_STATE_ABOVE"); }));

  // Hidden and shown again, it still floats.
  info->hide();
  ASSERT_TRUE(WaitFor([&] { return !desktop::IsViewable(OwnWindow()); }));
  // As when the user opens it again: after the window manager has let it go,
  // which clears its state. Shown again before that, the state set for the
  // new showing could be cleared with the old one.
  ASSERT_TRUE(WaitFor([&] { return desktop::WmState(OwnWindow()) != "Normal"; }));
  Open();
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(OwnWindow(), "_NET_WM_STATE_ABOVE"); }))
      << desktop::Xprop(OwnWindow(), "_NET_WM_STATE").toStdString();
}

TEST_F(WindowInfoDesktop, NothingPollsWhileTheWindowIsHiddenOrMinimised) {
  Open();
  const int atShowing = windows->pointerQueries;
  // More than two further polls are asked for, so that a single one made on showing cannot pass
  // for a running timer.
  EXPECT_TRUE(WaitFor([&] { return windows->pointerQueries > atShowing + 2; }));

  info->Close.click();
  EXPECT_FALSE(info->Timer1.isActive());
  // Read after the click has stopped the timer, so the count must stay exactly the same while the
  // wait below lets time pass.
  int polls = windows->pointerQueries;
  ASSERT_TRUE(WaitFor([&] { return !desktop::IsViewable(OwnWindow()); }));
  EXPECT_EQ(windows->pointerQueries, polls);

  Open();
  polls = windows->pointerQueries;
  EXPECT_TRUE(WaitFor([&] { return windows->pointerQueries > polls; }));
  // Minimised through the window manager and not by a call on the window, so the timer has to stop
  // in answer to a state change from outside.
  ASSERT_EQ(
      RunTool("xdotool", {"windowminimize", "--sync", desktop::HexWindowId(OwnWindow())}).status,
      0);
  ASSERT_TRUE(WaitFor([&] { return info->isMinimized(); }));
  EXPECT_FALSE(info->Timer1.isActive());
  // Taken again only now, since polls may rightly go on until the window learns that it is
  // minimised.
  polls = windows->pointerQueries;
  ASSERT_TRUE(WaitFor([&] { return desktop::WmState(OwnWindow()) == "Iconic"; }));
  EXPECT_EQ(windows->pointerQueries, polls);

  info->showNormal();
  EXPECT_TRUE(WaitFor([&] { return windows->pointerQueries > polls; }));
}

}  // namespace
}  // namespace tolvane
