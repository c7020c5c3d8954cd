// SPDX-License-Identifier: GPL-3.0-or-later
// The tooltip machinery on the simulated desktop: the pointer and the window
// under it are the sim's, the controls are the strip's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMouseEvent>

#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "settings/setup_select.h"
#include "sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::Choose;
using sim::SimPlatform;

// A started strip (the Info toolbar in front) that the sim's pointer can rest on.
class TooltipTest : public StripFixture {
 protected:
  // The ini text is written before StartStrip, so a test's settings are in place when the strip
  // starts. A failed ASSERT_TRUE leaves only this function: the calling test still runs on, with
  // the strip unregistered.
  void Start(const std::string& tolvaneIni = "") {
    TolvaneIni(tolvaneIni);
    ASSERT_TRUE(StartStrip());
    Register(*form);
  }
  // The sim learns where one of our windows is.
  void Register(QWidget& window) {
    // winId() makes Qt create the native window if there is none yet. The sim is given the
    // geometry of this moment, so a window that is moved or shown later has to be registered
    // again.
    const HWND handle = static_cast<HWND>(window.winId());
    sim.windows().WindowFor(handle).geometry = window.geometry();
    sim.windows().Stack(handle);
  }
  // Dereferences without a check: Tip() is null when the strip starts with tips off and again
  // after a confirmed exit. Timer() and TipText() go through here and need a tip window too;
  // Showing() tests the pointer first.
  frmTip& Tip() { return *form->tooltips.Tip(); }
  QTimer& Timer() { return Tip().tmrTip; }
  QPoint PointAt(const QWidget& widget) { return PointAt(widget, widget.rect().center()); }
  // Moves only the sim's cursor and sends no Qt event, so nothing changes on the strip until the
  // next Tick() looks. The global point is returned for checking where the tip was put.
  QPoint PointAt(const QWidget& widget, QPoint local) {
    const QPoint global = widget.mapToGlobal(local);
    sim.windows().cursor = {global.x(), global.y()};
    return global;
  }
  // Does a timer period's work at once, so no test has to wait out the 50 or 1000 ms.
  void Tick() { form->tooltips.TipTick(); }
  bool Showing() { return form->tooltips.Tip() && Tip().isVisible(); }
  QString TipText() { return Tip().lblTip.text(); }
  // A point of `widget` that none of its children covers.
  QPoint Bare(const QWidget& widget) {
    // Scans column by column from the left and returns the first free point, in the widget's own
    // coordinates.
    for (int x = 0; x < widget.width(); ++x)
      for (int y = 0; y < widget.height(); ++y)
        if (!widget.childAt(x, y)) return {x, y};
    // A widget wholly covered by its children fails the test here instead of resting the pointer
    // on the wrong control.
    throw std::logic_error("no bare point");
  }
  void SendMouse(QWidget& widget, QEvent::Type type, QPoint local) {
    // A move is sent with no button held, anything else with the left one.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)), button, button,
                      Qt::NoModifier);
    // Delivered straight to `widget` with no hit testing, so a parent can be handed a point that
    // one of its children covers. The sim's cursor stays where PointAt() left it.
    QApplication::sendEvent(&widget, &event);
  }
};

TEST_F(TooltipTest, RestingOnAControlShowsItsTagOnTheStripsTopEdge) {
  Start();
  ASSERT_NE(form->tooltips.Tip(), nullptr);
  EXPECT_TRUE(Timer().isActive());
  // 1000 ms is the wait while no tip is up; once one shows, the timer polls every 50 ms.
  EXPECT_EQ(Timer().interval(), 1000);
  EXPECT_FALSE(Showing());

  const QPoint pointer = PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  ASSERT_TRUE(Showing());
  EXPECT_EQ(TipText(), "System Toolbar");
  EXPECT_EQ(Timer().interval(), 50);
  const QLabel& label = Tip().lblTip;
  EXPECT_EQ(label.pos(), QPoint(2, 1));
  // The tip's bottom meets the strip's top edge. With a label 13 high and the strip at y 440, the
  // tip is 17 high and starts at 423, and 423 + 17 = 440.
  EXPECT_EQ(Tip().geometry(), QRect(pointer.x() - 2, form->y() - (label.height() + 4),
                                    label.width() + 6, label.height() + 4));

  // Along the buttons, the next tick has the next text and follows the pointer.
  const QPoint next = PointAt(*form->Button.at(button::kTaskToolbar));
  Tick();
  EXPECT_EQ(TipText(), "Task Manager Toolbar");
  EXPECT_EQ(Tip().x(), next.x() - 2);
  EXPECT_EQ(Timer().interval(), 50);

  // Off the controls: hidden, and back to the long period.
  PointAt(*form->XBackPnl.at(14), Bare(*form->XBackPnl.at(14)));
  Tick();
  EXPECT_FALSE(Showing());
  EXPECT_EQ(Timer().interval(), 1000);
}

TEST_F(TooltipTest, PointerOverTheTipOrTheBareDesktop) {
  Start();
  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  ASSERT_TRUE(Showing());
  // Over the tip itself: hidden, and the next tick comes soon.
  Register(Tip());
  // The sim can only find the tip under the pointer because it was registered after the tick that
  // placed it.
  PointAt(Tip());
  Tick();
  EXPECT_FALSE(Showing());
  EXPECT_EQ(Timer().interval(), 50);

  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  ASSERT_TRUE(Showing());
  // Over no window at all.
  sim.windows().cursor = {form->width() / 2, form->y() / 2};
  // Makes sure the point halfway between the screen's top and the strip really hits nothing, or
  // the checks below would test another case.
  ASSERT_EQ(sim.windows().WindowFromPoint(sim.windows().cursor), 0);
  Tick();
  EXPECT_FALSE(Showing());
  EXPECT_EQ(Timer().interval(), 1000);
  // Away from our windows the timer rests until the pointer enters one again.
  EXPECT_FALSE(Timer().isActive());
  PointAt(*form->Button.at(button::kSystemToolbar));
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  // Moving the sim's cursor back does not wake the stopped timer; the enter event does, and it
  // starts with the long period.
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(Timer().isActive());
  EXPECT_EQ(Timer().interval(), 1000);
  Tick();
  EXPECT_TRUE(Showing());
}

TEST_F(TooltipTest, WideTagsWrapAtHalfOrAllOfTheWidestLine) {
  Start();
  // Measured with the label's own font, so the widths computed here are those the label will have.
  const QFontMetrics metrics(Tip().lblTip.font());
  const Twips twips(sim.system().metrics);
  struct Case {
    const char* name;
    QString tag;
    int wrapTwips;  // 0: one line
  };
  const Case cases[] = {
      {"one line", "System Toolbar", 0},
      {"nearly 2000 twips", "Task Manager Toolbar", 0},
      {"between 2000 and 4000 twips", "Save Alarm times and messages, kept", 2000},
      {"wider than 4000 twips", form->XBackPnl.at(19)->property("tag").toString(), 4000},
      {"more than twice 4000 twips", form->XBackPnl.at(20)->property("tag").toString(), 4000},
  };
  QWidget& control = *form->Button.at(button::kScreenSaver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases stand where they are meant to with this font.
    const int oneLine = twips.ToTwipsX(metrics.horizontalAdvance(c.tag));
    // The limits themselves do not count as wider: 2000 twips stays on one line, 2500 wraps at
    // 2000, 4000 still wraps at 2000 and 4500 wraps at 4000.
    const int wrapExpected = oneLine > 4000 ? 4000 : oneLine > 2000 ? 2000 : 0;
    ASSERT_EQ(wrapExpected, c.wrapTwips) << oneLine;

    // The tip is still up from the case before and the pointer does not move, so the tick has to
    // notice that only the text has changed.
    control.setProperty("tag", c.tag);
    PointAt(control);
    Tick();
    ASSERT_TRUE(Showing());
    const QLabel& label = Tip().lblTip;
    EXPECT_EQ(TipText(), c.tag);
    EXPECT_EQ(label.wordWrap(), c.wrapTwips != 0);
    if (c.wrapTwips != 0) {
      EXPECT_EQ(label.width(), twips.ToPixelsX(c.wrapTwips));
      EXPECT_GT(label.height(), metrics.height());  // grown downwards
    } else {
      EXPECT_EQ(label.height(), metrics.height());
    }
    EXPECT_EQ(Tip().size(), label.size() + QSize(6, 4));
    // A wrapped label grows the tip upwards, away from the strip. QRect::bottom() is top + height
    // - 1, hence the 1 added.
    EXPECT_EQ(Tip().geometry().bottom() + 1, form->y());
  }
}

TEST_F(TooltipTest, PlacementNearTheEdges) {
  Start();
  // Near the right edge the tip ends 4 pixels left of the pointer.
  const QPoint pointer = PointAt(*form->Button.at(button::kAccessMenu));
  Tick();
  ASSERT_TRUE(Showing());
  // Confirms that the usual place, 2 pixels left of the pointer, would run past x 640; otherwise
  // the edge rule would not be exercised.
  ASSERT_GT(pointer.x() - 2 + Tip().width(), 640);
  EXPECT_EQ(Tip().geometry().right() + 1, pointer.x() - 4);
  EXPECT_EQ(Tip().geometry().bottom() + 1, form->y());

  // A strip lower than its docked place puts the tip higher by its height and 18 pixels.
  form->move(0, 470);
  // The sim still holds the geometry from before the move.
  Register(*form);
  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  const int height = Tip().height();
  // One height puts the tip on the strip's edge, the second and the 18 lift it clear. For a tip 17
  // high: 470 - 17 - 17 - 18 = 418, so it ends at 435, 35 above the strip.
  EXPECT_EQ(Tip().y(), 470 - height - height - 18);
}

TEST_F(TooltipTest, LabelsHaveNoWindowAndNeverShowTheirTags) {
  Start();
  // Given a tag so that the missing tip is due to the kind of control and not to an empty text.
  form->infoToolbar->TolvaneIcon->setProperty("tag", QStringLiteral("The icon"));
  PointAt(*form->infoToolbar->TolvaneIcon);
  Tick();
  EXPECT_FALSE(Showing());

  // The point on a label belongs to what holds it.
  SSPanel& title = *form->XBackPnl.at(19);
  auto* label = new QLabel(QStringLiteral("x"), &title);
  label->setObjectName(QStringLiteral("TitleLabel"));
  label->setProperty("tag", QStringLiteral("A label's tag"));
  label->setGeometry(2, 2, 10, 10);
  // A child added to a parent already on the screen stays hidden until it is shown itself.
  label->show();
  PointAt(*label);
  Tick();
  ASSERT_TRUE(Showing());
  EXPECT_EQ(TipText(), title.property("tag").toString());
}

// The window under the pointer is never a disabled one: a disabled control,
// or one inside a disabled section, is passed through to what holds it.
TEST_F(TooltipTest, DisabledControlsArePassedThrough) {
  Start("[Restrictions]\nSysInfoEnable=False\n");
  ASSERT_FALSE(form->Button.at(button::kSystemInformation)->isEnabled());
  SSPanel& title = *form->XBackPnl.at(19);
  auto* onTitle = new PictureButton(&title);
  onTitle->setObjectName(QStringLiteral("TitleButton"));
  onTitle->setProperty("tag", QStringLiteral("A disabled button's tag"));
  onTitle->setGeometry(2, 2, 10, 10);
  onTitle->setEnabled(false);
  onTitle->show();
  // Qt disables the children along with their parent, so the Help button is reached as disabled
  // although nothing disabled it directly.
  form->XBackPnl.at(21)->setEnabled(false);
  struct Case {
    const char* name;
    QWidget* control;
    std::string tip;  // empty: none
  };
  const Case cases[] = {
      {"restricted button", form->Button.at(button::kSystemInformation), ""},
      {"disabled button on a panel with a tip", onTitle,
       title.property("tag").toString().toStdString()},
      {"enabled button in a disabled section", form->Button.at(button::kHelp), ""},
      {"enabled button", form->Button.at(button::kTaskToolbar), "Task Manager Toolbar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointAt(*c.control);
    Tick();
    // A hidden tip counts as the empty string, whatever text its label may still hold.
    EXPECT_EQ(Showing() ? TipText().toStdString() : std::string(), c.tip);
    EXPECT_EQ(Timer().interval(), c.tip.empty() ? 1000 : 50);
  }
}

TEST_F(TooltipTest, ToolTipsOffShowNothingAlsoAfterAPopup) {
  Start("[Settings]\nToolTips=False\n");
  EXPECT_EQ(form->tooltips.Tip(), nullptr);
  form->Button.at(button::kAccessMenu)->click();  // the Access Menu, dismissed
  sim.ui().menuChoices.push_back(Choose(entry::kSetup));
  // Runs while the setup dialog is open and accepts it unchanged, so tips must still be off
  // afterwards.
  sim.ui().modalScripts.push_back(
      [](QDialog& dialog) { static_cast<SetupSelect&>(dialog).cmdOK.click(); });
  form->Button.at(button::kAccessMenu)->click();
  // Proves the dialog did open; without it the checks below would pass for nothing.
  ASSERT_EQ(sim.ui().modalForms.size(), 1u);
  // Either no tip window exists or its timer rests. The null test comes first because Timer()
  // dereferences the tip.
  EXPECT_TRUE(!form->tooltips.Tip() || !Timer().isActive());
  EXPECT_FALSE(Showing());
}

TEST_F(TooltipTest, SetupTurnsTipsOnAndOff) {
  Start("[Settings]\nToolTips=False\n");
  // The menu choice and the dialog's script are queued before the click, since the menu and the
  // dialog both run inside it. Each call flips the checkbox once, so the first turns tips on and
  // the second turns them off.
  auto toggleTips = [this] {
    sim.ui().menuChoices.push_back(Choose(entry::kSetup));
    sim.ui().modalScripts.push_back([](QDialog& dialog) {
      auto& setup = static_cast<SetupSelect&>(dialog);
      setup.TTEnable.click();
      setup.cmdOK.click();
    });
    form->Button.at(button::kAccessMenu)->click();
  };
  toggleTips();
  ASSERT_EQ(form->settings.ToolTips, kTrue);
  ASSERT_NE(form->tooltips.Tip(), nullptr);
  EXPECT_TRUE(Timer().isActive());
  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  EXPECT_TRUE(Showing());
  // Called with a tip on the screen, which must therefore be taken down as well. The tip window
  // itself remains, as Timer() is still used below.
  toggleTips();
  ASSERT_EQ(form->settings.ToolTips, kFalse);
  EXPECT_FALSE(Timer().isActive());
  EXPECT_FALSE(Showing());
}

TEST_F(TooltipTest, PopupsFromButtonsHideTheTipAndTipsResumeAfter) {
  Start();
  for (const int button : {48, 2}) {
    SCOPED_TRACE(button);
    PointAt(*form->Button.at(button::kSystemToolbar));
    Tick();
    ASSERT_TRUE(Showing());
    // Both flags start as true, so the test also fails if the menu never opens and the lambda
    // never runs.
    bool shownDuringPopup = true;
    bool timerDuringPopup = true;
    // Runs in place of the open menu and returns null for no choice. The locals it captures by
    // reference outlive it because click() returns only after the menu is done.
    sim.ui().menuChoices.push_back([&](QMenu&) -> QAction* {
      shownDuringPopup = Showing();
      timerDuringPopup = Timer().isActive();
      return nullptr;
    });
    form->Button.at(button)->click();
    EXPECT_FALSE(shownDuringPopup);
    EXPECT_FALSE(timerDuringPopup);
    EXPECT_TRUE(Timer().isActive());
    EXPECT_EQ(Timer().interval(), 1000);
    Tick();
    EXPECT_TRUE(Showing());
  }
}

TEST_F(TooltipTest, MouseRulesHideTheTipWindowAndLeaveTheTimer) {
  Start();
  auto showTip = [this] {
    PointAt(*form->Button.at(button::kSystemToolbar));
    Tick();
    ASSERT_TRUE(Showing());
  };
  SSPanel& section = *form->XBackPnl.at(14);
  QWidget& info = form->Container(kInfoToolbar);
  struct Case {
    const char* name;
    QWidget* widget;
    QEvent::Type type;
    // In the coordinates of `widget`, not of the screen.
    QPoint at;
    bool hides;
  };
  const Case cases[] = {
      {"move over a section", &section, QEvent::MouseMove, Bare(section), true},
      {"move over a section's button", &section, QEvent::MouseMove,
       form->Button.at(button::kTaskToolbar)->geometry().center(), false},
      {"move over a section with a tip of its own", form->XBackPnl.at(20), QEvent::MouseMove,
       QPoint(3, 3), false},
      {"press on the toolbar's background", &info, QEvent::MouseButtonPress, Bare(info), true},
      {"press on a section of the toolbar", &info, QEvent::MouseButtonPress,
       section.geometry().center(), false},
      {"press on the tip's label", &Tip().lblTip, QEvent::MouseButtonPress, QPoint(1, 1), true},
      {"press on the tip", &Tip(), QEvent::MouseButtonPress, QPoint(0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showTip();
    SendMouse(*c.widget, c.type, c.at);
    EXPECT_EQ(Showing(), !c.hides);
    EXPECT_TRUE(Timer().isActive());
    // Hiding by mouse keeps the short period, unlike a tick that finds no tip to show, which goes
    // back to 1000.
    EXPECT_EQ(Timer().interval(), 50);
    // The next tick shows it again while the pointer stays on the control.
    Tick();
    EXPECT_TRUE(Showing());
  }
}

TEST_F(TooltipTest, TheActiveFormsControlsShowTips) {
  Start();
  QString setupTip;
  // Starts as true so that a script that never ran is caught after the dialog has closed.
  bool stripTipWhileSetupActive = true;
  sim.ui().menuChoices.push_back(Choose(entry::kSetup));
  sim.ui().modalScripts.push_back([&](QDialog& dialog) {
    auto& setup = static_cast<SetupSelect&>(dialog);
    EXPECT_TRUE(Timer().isActive());  // restarted as the dialog opened
    setup.show();
    // Tips belong to the active form: with the dialog active its checkbox has one, and the strip's
    // button, pointed at next, has none.
    QApplication::setActiveWindow(&setup);
    Register(setup);
    PointAt(setup.TTEnable);
    Tick();
    setupTip = Showing() ? TipText() : QString();
    PointAt(*form->Button.at(button::kSystemToolbar));
    Tick();
    stripTipWhileSetupActive = Showing();
    // Closes the dialog, which lets the click() that opened it return.
    setup.cmdOK.click();
  });
  form->Button.at(button::kAccessMenu)->click();
  EXPECT_EQ(setupTip, "Enable/Disable me");
  EXPECT_FALSE(stripTipWhileSetupActive);
  // The dialog has gone: the strip's controls show their tips again.
  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  EXPECT_TRUE(Showing());
}

TEST_F(TooltipTest, ExitClosesTheTipWindowOnlyWhenConfirmed) {
  Start();
  PointAt(*form->Button.at(button::kSystemToolbar));
  Tick();
  // The answer has to be waiting before the click, which asks for confirmation. After a No, the
  // tip and its timer are as they were.
  sim.ui().answers.push_back(mb::AnswerNo);
  form->Button.at(button::kExit)->click();
  ASSERT_NE(form->tooltips.Tip(), nullptr);
  EXPECT_TRUE(Timer().isActive());
  EXPECT_TRUE(Showing());
  sim.ui().answers.push_back(mb::AnswerYes);
  form->Button.at(button::kExit)->click();
  EXPECT_EQ(form->tooltips.Tip(), nullptr);
  EXPECT_EQ(sim.shell().terminations, 1);
}

TEST_F(TooltipTest, PeriodsOutsideTheirRangeTakeTheirDefaults) {
  Start();
  const struct {
    // 20 to 5000 is accepted, both ends included. Outside it the delay and the poll fall back
    // separately, so one bad value such as 19 gives 1000 for the first and 50 for the second.
    int given, delay, poll;
  } cases[] = {{0, 1000, 50}, {19, 1000, 50}, {20, 20, 20}, {5000, 5000, 5000}, {5001, 1000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    form->tooltips.StartTipTimer(c.given, c.given);
    EXPECT_EQ(form->tooltips.TipDelay, c.delay);
    EXPECT_EQ(form->tooltips.TipPoll, c.poll);
    // The timer starts with the delay, not the poll.
    EXPECT_EQ(Timer().interval(), c.delay);
    EXPECT_TRUE(Timer().isActive());
  }
}

TEST_F(TooltipTest, TipIsKeptOnTopFromVersion31) {
  // The low byte is the major version and the high byte the minor, as Windows reports it: 0x0A03
  // is 3.10 and 0x0003 is 3.0.
  for (const auto& [version, topmost] : {std::pair{0x0A03u, true}, std::pair{0x0003u, false}}) {
    SCOPED_TRACE(version);
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    // Set before StartUp(), which creates the tip window; hence a platform and a strip of its own
    // for each version.
    local.system().version = version;
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    const HWND tip = static_cast<HWND>(strip.tooltips.Tip()->winId());
    bool madeTopmost = false;
    // A later call for the tip replaces the verdict of an earlier one, so the last stacking
    // decides. No matching call leaves false, as version 3.0 expects.
    for (const auto& call : local.windows().stackingCalls())
      if (call.window == tip) madeTopmost = call.insertAfter == HWND_TOPMOST && call.flags == 3;
    EXPECT_EQ(madeTopmost, topmost);
  }
}

}  // namespace
}  // namespace tolvane
