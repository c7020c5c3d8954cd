// SPDX-License-Identifier: GPL-3.0-or-later
// The Time toolbar, the alarms and the caption clock as the strip runs them,
// on the simulated desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>

#include "clock/get_alarm_time.h"
#include "clock/time_frame.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::Choose;
using sim::MenuEntry;
using sim::SimPlatform;

// Each test stages the simulated desktop first (time of day, active window, ini text, queued menu
// choices, dialog scripts and answers), then starts the strip and runs its ticks by hand instead
// of waiting for timers. What the strip did is read back from panel captions, window titles and
// the recorded message boxes. Queued choices and scripts have to be in place before the click that
// uses them.
class ClockStripTest : public StripFixture {
 protected:
  // Replaces only the time of day and keeps the date, so a test that crosses midnight must move
  // the day itself with addDays or addSecs.
  void SetTime(int hours, int minutes, int seconds) {
    sim.clock().now.setTime(QTime(hours, minutes, seconds));
  }
  // The index counts from zero: Caption(0) is the panel that reads "Alarm 1".
  QString Caption(int alarm) { return form->timeToolbar->AlarmPanel.at(alarm)->caption(); }
  // Reads the title the simulated desktop holds, which is not the Qt one: a dialog given a title
  // with setWindowTitle alone still reads as "" here.
  QString Title(HWND window) { return sim.windows().WindowFor(window).title; }
  // The boxes pile up over the whole test, so comparing the full list also proves that no further
  // box appeared.
  std::vector<QString> Messages() {
    std::vector<QString> texts;
    for (const auto& box : sim.ui().messages) texts.push_back(box.text);
    return texts;
  }
  // sendEvent delivers both events before it returns, so the effects can be checked on the next
  // line. A disabled widget ignores them, as QWidget does with mouse input. The release carries
  // NoButton because the right button is no longer held by then.
  void RightClick(QWidget& widget) {
    const QPointF inside(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, inside, widget.mapToGlobal(inside), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, widget.mapToGlobal(inside),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
  }
  // Takes the names of the direct children only; entries of nested submenus are not listed.
  std::vector<QString> EntryNames(const MenuEntry& menu) {
    std::vector<QString> names;
    for (const MenuEntry& entry : menu.children) names.push_back(entry.name);
    return names;
  }
};

TEST_F(ClockStripTest, StartUpChecksTheStoredAlarms) {
  // One unreadable and one short time: "abc" must raise a message and leave its panel unset, while
  // "8:15" is accepted and shown filled out as 08:15:00.
  TolvaneIni("[Alarms]\nAlarm1=abc\nMessage1=kept\nAlarm2=8:15\n");
  ASSERT_TRUE(StartStrip());
  EXPECT_EQ(Messages(), std::vector<QString>{"The time you entered for Alarm No.1 was not valid."});
  EXPECT_EQ(Caption(0), "Alarm 1 Unset.");
  EXPECT_EQ(Caption(1), "Alarm 2: <08:15:00>");
  EXPECT_EQ(form->settings.alarms.Alarm1, "abc");  // written back unchanged at exit
  EXPECT_EQ(form->settings.alarms.Message1, "kept");
  EXPECT_TRUE(form->AlarmTimer.isActive());
  EXPECT_EQ(form->AlarmTimer.interval(), 1000);
  // The simulated clock starts at 09:30, so 8:15 is already past; start-up checks only that the
  // text is a time, and firing is left to CheckAlarms.
  EXPECT_EQ(form->settings.alarms.Alarm1Fired, kFalse);
  EXPECT_EQ(form->settings.alarms.Alarm2Fired, kFalse);
}

TEST_F(ClockStripTest, AlarmsRestrictedAreNotCheckedButStillFire) {
  // The same bad Alarm1 as in the test above, but with the restriction it passes without a
  // message, and the valid Alarm2 is not shown on its panel either.
  TolvaneIni(
      "[Restrictions]\nAlarmEnable=False\n[Alarms]\nAlarm1=abc\nAlarm2=8:15\nMessage2=tea\n");
  ASSERT_TRUE(StartStrip());
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(Caption(1), "Alarm 2 Unset.");
  for (SSPanel* panel : form->timeToolbar->AlarmPanel) EXPECT_FALSE(panel->isEnabled());
  EXPECT_FALSE(form->Button.at(button::kSetAlarms)->isEnabled());
  // With the alarms restricted the timer keeps an interval of 900, where the checked start-up ends
  // with 1000.
  EXPECT_EQ(form->AlarmTimer.interval(), 900);
  EXPECT_TRUE(form->AlarmTimer.isActive());
  // No popup from a disabled panel.
  RightClick(*form->timeToolbar->AlarmPanel[0]);
  EXPECT_TRUE(sim.ui().poppedMenus.empty());

  // 9:00 is past 8:15, so alarm 2 fires with its time quoted as stored, not as <08:15:00>. The
  // unreadable alarm 1 adds no box.
  SetTime(9, 0, 0);
  form->CheckAlarms();
  EXPECT_EQ(Messages(),
            std::vector<QString>{"Alarm 2 set for 8:15. The current time is 09:00:00. \r\rtea"});
}

TEST_F(ClockStripTest, AnAlarmAlreadyPastFiresAtTheFirstTickAfterStartUp) {
  TolvaneIni("[Alarms]\nAlarm1=08:00\nMessage1=Standup\n");
  SetTime(9, 0, 0);
  ASSERT_TRUE(StartStrip());
  EXPECT_TRUE(sim.ui().messages.empty());
  form->CheckAlarms();
  // The second tick still finds 08:00 in the past but must add nothing: an alarm fires once, not
  // at every tick after its time.
  form->CheckAlarms();
  EXPECT_EQ(Messages(), std::vector<QString>{
                            "Alarm 1 set for 08:00. The current time is 09:00:00. \r\rStandup"});
}

TEST_F(ClockStripTest, TimeToolbarAndMinimisedCaptionFollowTheRegionalSettings) {
  struct Case {
    QLocale locale;
    const char* time;
    const char* date;
    const char* minimised;
  };
  // At 19:05:07 the panel follows the locale's own long format, while the minimised caption has a
  // two-digit 12-hour clock in all three cases; only the AM/PM text varies, as in "pm" for the
  // United Kingdom.
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "<7:05:07 PM>", "Tuesday, March 15, 1994",
       "<07:05 PM>"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "<19:05:07>", "Tuesday, 15 March 1994",
       "<07:05 pm>"},
      {QLocale(QLocale::German, QLocale::Germany), "<19:05:07>", "Dienstag, 15. März 1994",
       "<07:05 PM>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // Each case gets a desktop and strip of its own, so that the locale is already set when the
    // strip starts.
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    local.clock().locale = c.locale;
    local.clock().now.setTime(QTime(19, 5, 7));
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    EXPECT_TRUE(strip.DateTime.isActive());
    // The Time toolbar has to be in front, since a clock behind another toolbar is not written.
    strip.ShowToolbar(kTimeToolbar);
    strip.UpdateTimeDisplay();
    EXPECT_EQ(strip.timeToolbar->TimePanel->caption(), QString::fromUtf8(c.time));
    EXPECT_EQ(strip.timeToolbar->DatePanel->caption(), QString::fromUtf8(c.date));
    EXPECT_EQ(strip.windowTitle(), "Tolvane");
    // Only the simulated state changes here; the strip notices it at the next UpdateTimeDisplay
    // and then puts the time in its title.
    local.windows().WindowFor(strip.hwnd()).state = WindowState::Minimised;
    strip.UpdateTimeDisplay();
    EXPECT_EQ(strip.windowTitle(), QString::fromUtf8(c.minimised));
  }
}

TEST_F(ClockStripTest, TheDatePanelFollowsMidnightAndAChangeOfRegionalSettings) {
  ASSERT_TRUE(StartStrip());
  form->ShowToolbar(kTimeToolbar);
  SetTime(23, 59, 59);
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->timeToolbar->DatePanel->caption(), "Tuesday, March 15, 1994");
  // addSecs carries into the date: 23:59:59 plus 2 seconds is 00:00:01 on March 16.
  sim.clock().now = sim.clock().now.addSecs(2);
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->timeToolbar->DatePanel->caption(), "Wednesday, March 16, 1994");
  EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<12:00:01 AM>");
  // The user switches the regional settings while the strip runs.
  sim.clock().locale = QLocale(QLocale::German, QLocale::Germany);
  // The day is the same as at the last update, so a date panel redrawn only when the day changes
  // would keep the English text.
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->timeToolbar->DatePanel->caption(), QString::fromUtf8("Mittwoch, 16. März 1994"));
  EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<00:00:01>");
}

TEST_F(ClockStripTest, TheClockBehindAnotherToolbarIsSetWhenItComesToTheFront) {
  ASSERT_TRUE(StartStrip());
  SetTime(9, 0, 0);
  form->ShowToolbar(kTimeToolbar);
  EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<9:00:00 AM>");
  for (const Toolbar front : {kSystemToolbar, kInfoToolbar}) {
    SCOPED_TRACE(front);
    form->ShowToolbar(front);
    // Two updates behind the front toolbar, one on each side of midnight, so both the time and the
    // date are out of date when the Time toolbar returns.
    SetTime(23, 59, 59);
    form->UpdateTimeDisplay();
    SetTime(0, 0, 30);
    sim.clock().now = sim.clock().now.addDays(1);
    form->UpdateTimeDisplay();
    // Nothing to see behind the toolbar in front: the clock is not written.
    EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<9:00:00 AM>");
    EXPECT_EQ(form->timeToolbar->DatePanel->caption(), "Tuesday, March 15, 1994");
    // No UpdateTimeDisplay follows: ShowToolbar itself must bring both panels up to date, or the
    // old time would show until the next tick.
    form->ShowToolbar(kTimeToolbar);
    EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<12:00:30 AM>");
    EXPECT_EQ(form->timeToolbar->DatePanel->caption(), "Wednesday, March 16, 1994");
    // Back to 9:00 on the first day, so the second pass starts from the same captions as the
    // first.
    SetTime(9, 0, 0);
    sim.clock().now = sim.clock().now.addDays(-1);
    form->UpdateTimeDisplay();
    EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "<9:00:00 AM>");
  }
}

TEST_F(ClockStripTest, MinimisedCaptionChangesWithTheMinute) {
  ASSERT_TRUE(StartStrip());
  sim.windows().WindowFor(form->hwnd()).state = WindowState::Minimised;
  // Seconds are cut off, not rounded: 9:59:59 still shows 09:59, and the caption moves on at
  // 10:00:00.
  SetTime(9, 59, 59);
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->windowTitle(), "<09:59 AM>");
  SetTime(10, 0, 0);
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->windowTitle(), "<10:00 AM>");
  // A maximised strip is put back to normal size by the update itself; the plain title is checked
  // after one more update.
  sim.windows().WindowFor(form->hwnd()).state = WindowState::Maximised;
  form->UpdateTimeDisplay();
  EXPECT_EQ(sim.windows().WindowFor(form->hwnd()).state, WindowState::Normal);
  form->UpdateTimeDisplay();
  EXPECT_EQ(form->windowTitle(), "Tolvane");
}

TEST_F(ClockStripTest, TimeRestrictedKeepsTheDesignCaptions) {
  // With the time restricted the timer never starts, so the panels keep the captions they were
  // designed with.
  TolvaneIni("[Restrictions]\nTimeEnable=False\n");
  ASSERT_TRUE(StartStrip());
  EXPECT_FALSE(form->DateTime.isActive());
  EXPECT_EQ(form->timeToolbar->DatePanel->caption(), "Date");
  EXPECT_EQ(form->timeToolbar->TimePanel->caption(), "Time");
  EXPECT_FALSE(form->Button.at(button::kTimeToolbar)->isEnabled());
}

TEST_F(ClockStripTest, TaskManagerToolbarStopsTheClockAndRestoresTheTitle) {
  struct Case {
    const char* restrictions;
    bool clockAllowed;
  };
  for (const Case& c :
       {Case{"", true}, Case{"[Restrictions]\nCaptionTimerEnable=False\n", false}}) {
    SCOPED_TRACE(c.restrictions);
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    SimPlatform::WriteFile(local.IniFileName(), c.restrictions);
    const HWND notepad = local.windows().OpenWindow("Notepad - README.TXT");
    // Made active before the ticks, because the clock decorates the active window.
    local.windows().active = notepad;
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    EXPECT_EQ(strip.CaptionTimer.isActive(), c.clockAllowed);
    // Ticks run by hand either way: the clock may have been switched on in the dialog.
    strip.captionClock.CaptionClockTick();
    strip.captionClock.CaptionClockTick();
    EXPECT_EQ(local.windows().WindowFor(notepad).title, "Notepad - README.TXT  <09:30:00>");

    strip.Button.at(button::kTaskToolbar)->click();  // the Task Manager toolbar
    EXPECT_FALSE(strip.CaptionTimer.isActive());
    EXPECT_EQ(local.windows().WindowFor(notepad).title, "Notepad - README.TXT");
    // The clock is already stopped and the title restored, so this click checks that doing the
    // same again does no harm.
    strip.Button.at(button::kCalculator)
        ->click();  // any other button of that toolbar restores again
    EXPECT_FALSE(strip.CaptionTimer.isActive());

    strip.Button.at(button::kTimeToolbar)->click();  // the Time toolbar
    // Coming back to the Time toolbar starts the timer only where the restriction allows it, even
    // though the ticks run by hand decorated the window in both cases.
    EXPECT_EQ(strip.CaptionTimer.isActive(), c.clockAllowed);
  }
}

TEST_F(ClockStripTest, OurOwnWindowsAreNeverDecorated) {
  const HWND notepad = sim.windows().OpenWindow("Notepad");
  sim.windows().active = notepad;
  ASSERT_TRUE(StartStrip());
  form->captionClock.CaptionClockTick();
  QDialog ownDialog;
  ownDialog.setWindowTitle("Caption Time");
  for (HWND ours : {form->hwnd(), static_cast<HWND>(ownDialog.winId())}) {
    sim.windows().active = ours;
    // A different second for each of our windows: the final <09:30:02> proves that Notepad was
    // still stamped while the dialog was the active one.
    SetTime(9, 30, ours == form->hwnd() ? 1 : 2);
    form->captionClock.CaptionClockTick();
    EXPECT_EQ(form->captionClock.ClockWindow, notepad);
    EXPECT_EQ(Title(ours), "");
  }
  EXPECT_EQ(Title(notepad), "Notepad  <09:30:02>");
}

TEST_F(ClockStripTest, CaptionTimeDialogFromTheButtonAndTheMenu) {
  const HWND notepad = sim.windows().OpenWindow("Notepad");
  sim.windows().active = notepad;
  ASSERT_TRUE(StartStrip());
  form->Button.at(button::kTaskToolbar)->click();  // Task Manager toolbar: the clock is off
  // Both flags start as the opposite of what is expected, so the test fails if the dialog script
  // never runs.
  bool checkedOnOpening = true;
  bool runningWhenChecked = false;
  sim.ui().modalScripts.push_back([&](QDialog& dialog) {
    // The cast is unchecked and relies on the opened dialog being a TimeFrame; the list of modal
    // forms compared further down confirms it by name.
    auto& frame = static_cast<TimeFrame&>(dialog);
    checkedOnOpening = frame.EnableCaptionTimer.isChecked();
    frame.EnableCaptionTimer.click();  // starts it although the Task Manager toolbar is in front
    runningWhenChecked = form->CaptionTimer.isActive();
    frame.rbtnLeft.click();
    frame.btnOk.click();
  });
  sim.ui().menuChoices.push_back(Choose(entry::kCaptionTimer));
  form->Button.at(button::kAccessMenu)->click();
  EXPECT_FALSE(checkedOnOpening);
  EXPECT_TRUE(runningWhenChecked);
  EXPECT_EQ(form->settings.restrictions.CaptionTimerEnable, kTrue);
  EXPECT_EQ(form->settings.LeftAlign, kTrue);
  EXPECT_FALSE(form->menuForm.IsLoaded());
  // The Access Menu button ends by re-running the Task Manager toolbar's rule.
  EXPECT_FALSE(form->CaptionTimer.isActive());

  form->Button.at(button::kTimeToolbar)->click();  // the Time toolbar starts it again
  EXPECT_TRUE(form->CaptionTimer.isActive());
  form->captionClock.CaptionClockTick();
  form->captionClock.CaptionClockTick();
  EXPECT_EQ(Title(notepad), "<09:30:00>  Notepad");

  // Switched off from the Info toolbar's button: the title comes back at once.
  sim.ui().menuChoices.push_back(Choose(entry::ToolMenu(3)));
  form->Button.at(button::kAccessMenu)->click();
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  sim.ui().modalScripts.push_back([](QDialog& dialog) {
    auto& frame = static_cast<TimeFrame&>(dialog);
    EXPECT_TRUE(frame.EnableCaptionTimer.isChecked());
    // OK is not pressed in this script: the click on the check box alone gives the title back and
    // changes the setting.
    frame.EnableCaptionTimer.click();
  });
  form->Button.at(button::kCaptionTime)->click();
  EXPECT_EQ(sim.ui().modalForms, (std::vector<QString>{"TimeFrame", "TimeFrame"}));
  EXPECT_EQ(Title(notepad), "Notepad");
  EXPECT_EQ(form->settings.restrictions.CaptionTimerEnable, kFalse);
  form->Button.at(button::kTimeToolbar)->click();  // other toolbars no longer start it
  EXPECT_FALSE(form->CaptionTimer.isActive());

  sim.ui().answers.push_back(mb::AnswerYes);
  form->Button.at(button::kExit)->click();
  const std::string saved = SimPlatform::ReadFile(sim.IniFileName());
  EXPECT_NE(saved.find("CaptionTimerEnable=False"), std::string::npos) << saved;
  EXPECT_NE(saved.find("LeftAlign=True"), std::string::npos) << saved;
}

TEST_F(ClockStripTest, AlarmsSetFromTheMenuAndClearedFromThePanel) {
  ASSERT_TRUE(StartStrip());
  sim.ui().modalScripts.push_back([](QDialog& dialog) {
    // This form is the alarm dialog and hides the fixture's member of the same name inside the
    // script.
    auto& form = static_cast<GetAlarmTime&>(dialog);
    form.VarAlarm1.setText("7:30 pm");
    form.VarMess1.setPlainText("Dentist");
    form.cmdOK.click();
  });
  sim.ui().menuChoices.push_back(Choose(entry::kSetAlarms));
  form->Button.at(button::kSetAlarms)
      ->click();  // Set/Unset Alarms... pops up the alarm entries only
  EXPECT_EQ(EntryNames(sim.ui().poppedMenus.back()),
            (std::vector<QString>{entry::kSetAlarms, entry::kClearAlarms}));
  EXPECT_EQ(Caption(0), "Alarm 1: <19:30:00>");
  EXPECT_EQ(Caption(1), "Alarm 2 Unset.");
  EXPECT_FALSE(form->menuForm.IsLoaded());

  // Exactly the alarm's time is enough to fire it; the message quotes "7:30 pm" as typed, beside
  // the current time in 24-hour form.
  SetTime(19, 30, 0);
  form->CheckAlarms();
  EXPECT_EQ(Messages(), std::vector<QString>{
                            "Alarm 1 set for 7:30 pm. The current time is 19:30:00. \r\rDentist"});

  sim.ui().menuChoices.push_back(Choose(entry::kClearAlarms));
  // Clearing does not depend on which panel was clicked: the click is on the second one, and the
  // first alarm is unset.
  RightClick(*form->timeToolbar->AlarmPanel[1]);
  EXPECT_EQ(sim.ui().poppedMenus.size(), 2u);
  EXPECT_EQ(sim.ui().poppedMenus.back().name, entry::kAlarms);
  EXPECT_EQ(Caption(0), "Alarm 1 Unset.");
  EXPECT_EQ(form->settings.alarms.Message1, "");
  EXPECT_EQ(form->settings.alarms.Alarm1Fired, kTrue);  // clearing leaves the flags
}

TEST_F(ClockStripTest, ExitGivesTheDecoratedWindowItsTitleBack) {
  const HWND notepad = sim.windows().OpenWindow("Notepad");
  sim.windows().active = notepad;
  ASSERT_TRUE(StartStrip());
  form->captionClock.CaptionClockTick();
  form->captionClock.CaptionClockTick();
  ASSERT_EQ(Title(notepad), "Notepad  <09:30:00>");
  // The exit question is answered No first, so the clock must survive a declined exit; only the
  // Yes below restores the title and counts as a termination.
  sim.ui().answers.push_back(mb::AnswerNo);
  form->Button.at(button::kExit)->click();
  EXPECT_EQ(Title(notepad), "Notepad  <09:30:00>");  // declined: nothing changes
  sim.ui().answers.push_back(mb::AnswerYes);
  form->Button.at(button::kExit)->click();
  EXPECT_EQ(Title(notepad), "Notepad");
  EXPECT_EQ(sim.shell().terminations, 1);
}

TEST_F(ClockStripTest, AnEndAskedForFromOutsideRestoresTheTitleAndNeitherAsksNorSaves) {
  const HWND notepad = sim.windows().OpenWindow("Notepad");
  sim.windows().active = notepad;
  TolvaneIni("[Settings]\nToolbar=2\n");
  ASSERT_TRUE(StartStrip());
  // Changed in memory only; the ini file is compared whole at the end, so nothing of the running
  // state may reach it.
  form->CurrentToolbar = kInfoToolbar;
  form->captionClock.CaptionClockTick();
  form->captionClock.CaptionClockTick();
  ASSERT_EQ(Title(notepad), "Notepad  <09:30:00>");
  // Checked before the call, since calling an empty handler would end the test with an exception
  // instead of a clear failure.
  ASSERT_TRUE(sim.shell().endRequestHandler);
  sim.shell().endRequestHandler();
  EXPECT_EQ(Title(notepad), "Notepad");
  EXPECT_FALSE(form->CaptionTimer.isActive());
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(sim.shell().terminations, 1);
  EXPECT_EQ(sim::SimPlatform::ReadFile(sim.IniFileName()), "[Settings]\nToolbar=2\n");
  // Destroying the strip must also take its handler away, or a later end request would call into
  // an object that is gone.
  form.reset();
  EXPECT_FALSE(sim.shell().endRequestHandler);
}

}  // namespace
}  // namespace tolvane
