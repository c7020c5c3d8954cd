// SPDX-License-Identifier: GPL-3.0-or-later
// The System toolbar and the tooltips on a real X desktop with a window
// manager: the strip runs in this process on the Linux platform, the keys and
// the pointer are driven with xdotool, and what is on the screen is read back
// from the X server. Skipped without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "linux_system_queries.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "x11_connection.h"
#include "x11_keyboard_state.h"

namespace tolvane {
namespace {

using desktop::DescriptorsOn;
using desktop::HasDisplay;
using desktop::HasNetWmState;
using desktop::HexWindowId;
using desktop::RunTool;
using desktop::WaitFor;

std::optional<bool> XsetIndicator(const QString& name) {
  const auto match = QRegularExpression(QRegularExpression::escape(name) + ":\\s+(on|off)")
                         .match(RunTool("xset", {"q"}).text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1) == "on";
}

QString RootProperty(const QString& property) {
  return RunTool("xprop", {"-root", property}).text.trimmed();
}

// The window's place and size on the screen as the X server has them, when it is viewable.
std::optional<QRect> ViewableGeometry(std::uint32_t window) {
  const QString info = RunTool("xwininfo", {"-id", HexWindowId(window)}).text;
  if (!info.contains("IsViewable")) return std::nullopt;
  auto value = [&info](const char* label) {
    const auto match =
        QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
            .match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
               value("Height"));
}

// The colours on the screen inside a rectangle.
std::set<QRgb> ScreenColours(const QRect& area) {
  const QImage image = QGuiApplication::primaryScreen()
                           ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  return colours;
}

void MovePointer(QPoint to) { ASSERT_TRUE(desktop::MovePointer(to.x(), to.y())); }

// The strip of this process on the Linux platform, with a settings
// directory and a runtime directory of its own.
class SystemToolbarDesktop : public testing::Test {
 protected:
  desktop::TolvaneHome home;
  desktop::ScopedEnvironment environment;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<SysForm> form;

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    home.UseInThisProcess(environment);
  }
  void TearDown() override {
    form.reset();
    platform.reset();
  }
  void Start(const QByteArray& settings) {
    ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", settings));
    platform = std::make_unique<Platform>(MakeRealPlatform());
    form = std::make_unique<SysForm>(*platform);
    ASSERT_TRUE(form->StartUp());
    ASSERT_TRUE(WaitFor([&] {
      const auto g = ViewableGeometry(static_cast<std::uint32_t>(form->hwnd()));
      return g && *g == form->geometry();
    })) << "the strip is not on the screen where it should be";
  }
  // Where a widget of the strip is on the screen.
  QRect OnScreen(const QWidget& widget) const {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  }
  frmTip& Tip() { return *form->tooltips.Tip(); }
  // Runs the event loop until tmrTip has ticked once more.
  bool NextTipTick() {
    int ticks = 0;
    const auto connection = QObject::connect(&Tip().tmrTip, &QTimer::timeout, [&] { ++ticks; });
    const bool ticked = WaitFor([&] { return ticks > 0; }, 5000);
    QObject::disconnect(connection);
    return ticked;
  }
};

TEST_F(SystemToolbarDesktop, LockKeysTurnTheirCaptionsDarkRedAndBack) {
  Start("[Settings]\nToolbar=0\n");
  const QRgb darkRed = kKeyOnColour.rgb() & 0xFFFFFF;
  const struct {
    const char* keysym;
    int panel;
    const char* indicator;  // as xset names it; none for Insert
  } keys[] = {{"Caps_Lock", 4, "Caps Lock"}, {"Num_Lock", 3, "Num Lock"}, {"Insert", 6, nullptr}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.keysym);
    const CaptionColourPanel& panel = *form->systemToolbar->SysPanel.at(k.panel);
    bool on = false;
    if (k.indicator) {
      const auto indicator = XsetIndicator(k.indicator);
      ASSERT_TRUE(indicator.has_value());
      on = *indicator;
    }
    EXPECT_EQ(panel.captionColour(), on ? kKeyOnColour : kKeyOffColour);
    for (int press = 0; press < 2; ++press) {
      on = !on;
      ASSERT_EQ(RunTool("xdotool", {"key", k.keysym}).status, 0);
      EXPECT_TRUE(
          WaitFor([&] { return panel.captionColour() == (on ? kKeyOnColour : kKeyOffColour); }));
      EXPECT_TRUE(WaitFor([&] { return ScreenColours(OnScreen(panel)).contains(darkRed) == on; }))
          << "the caption on the screen is not " << (on ? "dark red" : "grey");
    }
  }
}

TEST_F(SystemToolbarDesktop, ResourcePanelsShowThisMachinesFigures) {
  Start("[Settings]\nToolbar=0\n");
  const QRegularExpression figure("^(System|GDI|User):  (\\d+)%$");
  EXPECT_TRUE(WaitFor([&] {
    for (int panel = 0; panel < 3; ++panel) {
      const auto match = figure.match(form->systemToolbar->SysPanel.at(panel)->caption());
      if (!match.hasMatch() || match.captured(2).toInt() < 20) return false;
    }
    return true;
  })) << form->systemToolbar->SysPanel.at(0)->caption().toStdString()
      << " " << form->systemToolbar->SysPanel.at(1)->caption().toStdString() << " "
      << form->systemToolbar->SysPanel.at(2)->caption().toStdString();
}

TEST_F(SystemToolbarDesktop, RestingOnAButtonShowsItsTipDirectlyAboveTheStrip) {
  // Another program's window has the focus, as when the user works in it.
  QProcess xterm;
  xterm.start("xterm", {"-geometry", "60x10+100+100"});
  ASSERT_TRUE(xterm.waitForStarted());
  Start("");
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  RunTool("xdotool", {"search", "--sync", "--pid", QString::number(xterm.processId()),
                      "windowactivate", "--sync"});
  const QString activeBefore = RootProperty("_NET_ACTIVE_WINDOW");

  const QRect button = OnScreen(*form->Button.at(button::kSystemToolbar));
  MovePointer(button.center());
  // At rest the timer looks once a second; the first look after the pointer came shows the tip.
  EXPECT_EQ(Tip().tmrTip.interval(), 1000);
  ASSERT_TRUE(NextTipTick());
  ASSERT_TRUE(Tip().isVisible());
  EXPECT_EQ(Tip().lblTip.text(), "System Toolbar");
  const auto tipWindow = static_cast<std::uint32_t>(Tip().winId());
  std::optional<QRect> shown;
  ASSERT_TRUE(WaitFor([&] { return (shown = ViewableGeometry(tipWindow)).has_value(); }));
  EXPECT_TRUE(WaitFor([&] { return ViewableGeometry(tipWindow) == Tip().geometry(); }));
  shown = ViewableGeometry(tipWindow);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->left(), button.center().x() - 2);
  EXPECT_EQ(shown->bottom() + 1, form->y());  // on the strip's top edge
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(tipWindow, "_NET_WM_STATE_ABOVE"); }))
      << desktop::Xprop(tipWindow, "_NET_WM_STATE").toStdString();
  EXPECT_EQ(RootProperty("_NET_ACTIVE_WINDOW"), activeBefore);  // the tip took no focus
  EXPECT_TRUE(WaitFor([&] { return ScreenColours(*shown).contains(kTipColour.rgb() & 0xFFFFFF); }));

  const QString artefacts = QStringLiteral(TOLVANE_TEST_ARTEFACTS);
  QDir().mkpath(artefacts);
  const QRect stripAndTip = form->geometry().united(*shown).adjusted(0, -4, 0, 0);
  EXPECT_TRUE(QGuiApplication::primaryScreen()
                  ->grabWindow(0, stripAndTip.x(), stripAndTip.y(), stripAndTip.width(),
                               stripAndTip.height())
                  .save(artefacts + "/strip-with-tip.png"));

  // While a tip shows the timer looks every 50 ms: the next look has the next text.
  EXPECT_EQ(Tip().tmrTip.interval(), 50);
  const QRect next = OnScreen(*form->Button.at(button::kTaskToolbar));
  MovePointer(next.center());
  ASSERT_TRUE(NextTipTick());
  EXPECT_EQ(Tip().lblTip.text(), "Task Manager Toolbar");
  EXPECT_TRUE(WaitFor([&] {
    const auto g = ViewableGeometry(tipWindow);
    return g && g->left() == next.center().x() - 2;
  }));

  // Off the strip the tip goes; back on it, it comes again, still above other windows.
  MovePointer({400, 300});
  ASSERT_TRUE(NextTipTick());
  EXPECT_TRUE(WaitFor([&] { return !ViewableGeometry(tipWindow); }));
  MovePointer(button.center());
  ASSERT_TRUE(WaitFor([&] { return ViewableGeometry(tipWindow).has_value(); }, 3000));
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(tipWindow, "_NET_WM_STATE_ABOVE"); }))
      << desktop::Xprop(tipWindow, "_NET_WM_STATE").toStdString();
  EXPECT_EQ(RootProperty("_NET_ACTIVE_WINDOW"), activeBefore);

  xterm.kill();
  xterm.waitForFinished();
}

// The tip is a tooltip window that no window manager frames, lists or
// focuses, and it shows above every other window, also above one raised
// over the place where it shows.
TEST_F(SystemToolbarDesktop, TheTipIsATooltipWindowTheWindowManagerLeavesAlone) {
  QProcess xterm;
  xterm.start("xterm", {"-geometry", "80x10+0+0"});
  ASSERT_TRUE(xterm.waitForStarted());
  Start("");
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  const QString xtermWindow =
      RunTool("xdotool", {"search", "--sync", "--pid", QString::number(xterm.processId())})
          .text.split('\n')
          .value(0);
  ASSERT_FALSE(xtermWindow.isEmpty());
  const QRect button = OnScreen(*form->Button.at(button::kSystemToolbar));
  for (const bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "another window raised over the tip's place" : "first showing");
    if (covered) {
      MovePointer({400, 300});
      ASSERT_TRUE(NextTipTick());
      ASSERT_FALSE(Tip().isVisible());
      RunTool("xdotool",
              {"windowmove", "--sync", xtermWindow, "0", QString::number(form->y() - 100)});
    }
    RunTool("xdotool", {"windowactivate", "--sync", xtermWindow});
    const QString activeBefore = RootProperty("_NET_ACTIVE_WINDOW");
    const std::uint32_t focusBefore = desktop::InputFocus();
    MovePointer(button.center());
    ASSERT_TRUE(WaitFor([&] { return Tip().isVisible(); }, 3000));
    const auto tip = static_cast<std::uint32_t>(Tip().winId());
    ASSERT_TRUE(WaitFor([&] { return desktop::IsViewable(tip); }));
    EXPECT_TRUE(desktop::IsOverrideRedirect(tip));
    const std::vector<QString> types = desktop::Atoms(tip, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(types.empty() ? QString() : types.front(), "_NET_WM_WINDOW_TYPE_TOOLTIP");
    EXPECT_FALSE(desktop::ManagedWindowTitles().contains(tip));
    EXPECT_FALSE(RootProperty("_NET_CLIENT_LIST").contains(HexWindowId(tip)));
    EXPECT_TRUE(WaitFor([&] { return desktop::ViewableTopLevels().back() == tip; }))
        << "the tip is not above every other window";
    EXPECT_EQ(desktop::InputFocus(), focusBefore);
    EXPECT_EQ(RootProperty("_NET_ACTIVE_WINDOW"), activeBefore);
  }
  xterm.kill();
  xterm.waitForFinished();
}

// --- the adapters alone ---

class AdapterDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    connection = X11Connection::Open();
    ASSERT_NE(connection, nullptr);
  }
  std::shared_ptr<X11Connection> connection;
};

TEST_F(AdapterDesktop, InsertTurnsOverOnEachPressOfAnInsertKey) {
  X11KeyboardState keyboard(connection);
  std::vector<bool> changes;
  keyboard.SetChangeHandler([&](LockKey key, bool on) {
    if (key == LockKey::Insert) changes.push_back(on);
  });
  EXPECT_FALSE(keyboard.IsKeyOn(LockKey::Insert));
  // Other keys, and the keypad's 0 with Num Lock on, leave it alone: a press
  // of Insert afterwards shows that their events have all been seen.
  const auto numLock = XsetIndicator("Num Lock");
  ASSERT_TRUE(numLock.has_value());
  if (!*numLock) {
    ASSERT_EQ(RunTool("xdotool", {"key", "Num_Lock"}).status, 0);
  }
  ASSERT_TRUE(WaitFor([] { return XsetIndicator("Num Lock") == true; }));
  const struct {
    QStringList xdotool;
    std::vector<bool> expected;
  } steps[] = {
      {{"key", "a", "Home", "KP_Insert", "Insert"}, {true}},
      {{"key", "Insert"}, {true, false}},
      {{"keydown", "Insert", "keydown", "Insert", "keyup", "Insert"}, {true, false, true}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.xdotool.join(' ').toStdString());
    ASSERT_EQ(RunTool("xdotool", step.xdotool).status, 0);
    EXPECT_TRUE(WaitFor([&] { return changes.size() >= step.expected.size(); }));
    EXPECT_EQ(changes, step.expected);
    EXPECT_EQ(keyboard.IsKeyOn(LockKey::Insert), changes.back());
  }
  // With Num Lock off the keypad's Insert counts.
  ASSERT_EQ(RunTool("xdotool", {"key", "Num_Lock"}).status, 0);
  ASSERT_TRUE(WaitFor([] { return XsetIndicator("Num Lock") == false; }));
  ASSERT_EQ(RunTool("xdotool", {"key", "KP_Insert"}).status, 0);
  EXPECT_TRUE(WaitFor([&] { return changes.size() == 4; }));
  EXPECT_EQ(changes.back(), false);
  if (*numLock) RunTool("xdotool", {"key", "Num_Lock"});
}

// The figures of `free`, which reads /proc/meminfo in its own way.
struct FreeFigures {
  double total = 0, available = 0, swapTotal = 0, swapFree = 0;
};
std::optional<FreeFigures> ReadFree() {
  const QString text = RunTool("free", {"-k"}).text;
  const auto memory =
      QRegularExpression("Mem:\\s+(\\d+)\\s+\\d+\\s+\\d+\\s+\\d+\\s+\\d+\\s+(\\d+)").match(text);
  const auto swap = QRegularExpression("Swap:\\s+(\\d+)\\s+\\d+\\s+(\\d+)").match(text);
  if (!memory.hasMatch() || !swap.hasMatch()) return std::nullopt;
  return FreeFigures{memory.captured(1).toDouble(), memory.captured(2).toDouble(),
                     swap.captured(1).toDouble(), swap.captured(2).toDouble()};
}

// The percent of the last ten seconds in which every task waited for memory,
// as /proc/pressure/memory tells it; 0 on a kernel without it.
double MemoryFullStall() {
  QFile pressure(QStringLiteral("/proc/pressure/memory"));
  if (!pressure.open(QIODevice::ReadOnly)) return 0;
  const auto full = QRegularExpression("full avg10=([0-9.]+)").match(pressure.readAll());
  return full.hasMatch() ? full.captured(1).toDouble() : 0;
}

TEST_F(AdapterDesktop, FreeResourcesAreThisMachinesAndCostNoReopening) {
  LinuxSystemQueries system(connection);
  const auto free = ReadFree();
  ASSERT_TRUE(free.has_value());
  const int systemShare = system.GetFreeSystemResources(GFSR_SYSTEMRESOURCES);
  const int gdiShare = system.GetFreeSystemResources(GFSR_GDIRESOURCES);
  const int userShare = system.GetFreeSystemResources(GFSR_USERRESOURCES);
  // System: what programs can still get, weighed with the share of time the
  // machine is not thrashing. GDI is the X server's: its own test has it.
  const double available = (free->available + free->swapFree) / (free->total + free->swapTotal);
  EXPECT_NEAR(systemShare, 100 * std::sqrt(available * (1 - MemoryFullStall() / 100)), 2);
  // This machine is healthy: nothing here may read as a shortage.
  for (const int share : {systemShare, gdiShare, userShare}) {
    EXPECT_GE(share, 20);
    EXPECT_LE(share, 100);
  }

  const auto meminfo = DescriptorsOn("/proc/meminfo");
  const auto loadavg = DescriptorsOn("/proc/loadavg");
  EXPECT_EQ(meminfo.size(), 1u);
  EXPECT_EQ(loadavg.size(), 1u);
  for (int tick = 0; tick < 20; ++tick) {
    usleep(60000);  // past the sharing of one tick's readings
    for (const int which : {GFSR_SYSTEMRESOURCES, GFSR_GDIRESOURCES, GFSR_USERRESOURCES}) {
      const int share = system.GetFreeSystemResources(which);
      EXPECT_TRUE(share >= 20 && share <= 100) << which << ": " << share;
    }
  }
  EXPECT_EQ(DescriptorsOn("/proc/meminfo"), meminfo);
  EXPECT_EQ(DescriptorsOn("/proc/loadavg"), loadavg);
}

}  // namespace
}  // namespace tolvane
