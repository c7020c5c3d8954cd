// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms, the time parser and formats, the alarm and caption-time dialogs
// and the caption clock, on the simulated desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <set>

#include "clock/alarm_model.h"
#include "clock/caption_clock.h"
#include "clock/get_alarm_time.h"
#include "clock/time_formats.h"
#include "clock/time_frame.h"
#include "clock/time_parser.h"
#include "clock/time_toolbar.h"
#include "controls/twips.h"
#include "sim_platform.h"
#include "test_strip_host.h"

namespace tolvane {
namespace {

using sim::SimPlatform;

// The case tables below keep references to these locales rather than copies, so they have to be
// named objects that outlive each table; a temporary in their place would dangle once the row was
// built.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kGB(QLocale::English, QLocale::UnitedKingdom);
const QLocale kDE(QLocale::German, QLocale::Germany);
const QLocale kFI(QLocale::Finnish, QLocale::Finland);
const QLocale kCA(QLocale::French, QLocale::Canada);

// Gives seconds since midnight, the unit in which the tests write times of day: At(19, 30) is 19 *
// 3600 + 30 * 60 = 70200. Nothing is range-checked, so At(24, 0) would quietly give 86400, one
// past the last second of a day.
constexpr int At(int hours, int minutes, int seconds = 0) {
  return hours * 3600 + minutes * 60 + seconds;
}

// A key pressed where the focus is; what the widget leaves goes to its form.
struct Key {
  // Only used to label a failing row through SCOPED_TRACE.
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
};
constexpr Key kReturn{"Return", Qt::Key_Return, Qt::NoModifier};
// Qt gives the keypad's Enter its own key code and modifier, so a handler that looks for
// Key_Return alone would miss it.
constexpr Key kKeypadEnter{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier};
constexpr Key kEscape{"Escape", Qt::Key_Escape, Qt::NoModifier};

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack and callers can check the outcome on the next line. Only the press is sent, no release.
void Press(QWidget& focus, const Key& key) {
  focus.setFocus();
  QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
  QApplication::sendEvent(&focus, &press);
}

// ---- The time parser ----

TEST(TimeParser, ReadsTimesDatesAndBothInTheLocalesForms) {
  struct Case {
    const char* text;
    const QLocale& locale;
    // Seconds since midnight, or nullopt when the text must be refused. The optional matters
    // because 0 is a real result: "0:00" and a date alone both give it.
    std::optional<int> timeOfDay;
  };
  // Several rows work as pairs that differ only in locale: "15/03/1994" is a date for kGB but has
  // month 15 for kUS, and "3/15/1994" is the reverse. "29/02/2000" passes while "29/02/1900"
  // fails, since 1900 was no leap year. "13:00 PM" and "0:30 am" fail because a designator limits
  // the hour to 1 to 12, and a bare "7" fails although "7 pm" is accepted.
  const Case cases[] = {
      // 24-hour, with or without seconds.
      {"19:30", kUS, At(19, 30)},
      {"7:30:15", kUS, At(7, 30, 15)},
      {"07:05", kGB, At(7, 5)},
      {"0:00", kUS, 0},
      {"00:00:00", kDE, 0},
      {"23:59:59", kUS, At(23, 59, 59)},
      {"7:5", kUS, At(7, 5)},
      {"  8:15  ", kUS, At(8, 15)},
      // 12-hour: either case, with or without a blank, a bare hour.
      {"7:30 PM", kUS, At(19, 30)},
      {"7:30pm", kUS, At(19, 30)},
      {"7:30:15 am", kUS, At(7, 30, 15)},
      {"7:30 P.M.", kUS, At(19, 30)},
      {"7 pm", kGB, At(19, 0)},
      {"12:00 AM", kUS, 0},
      {"12:15 pm", kUS, At(12, 15)},
      {"7:30 pm", kDE, At(19, 30)},
      // The locale's own separator, designators and forms.
      {"19.30", kFI, At(19, 30)},
      {"7.30 ip.", kFI, At(19, 30)},
      {"19 h 30", kCA, At(19, 30)},
      // A date alone is midnight, in the locale's order.
      {"3/15/1994", kUS, 0},
      {"15/03/1994", kGB, 0},
      {"15.03.94", kDE, 0},
      {"1994-03-15", kGB, 0},
      {"29/02/2000", kGB, 0},
      {"Tuesday, March 15, 1994", kUS, 0},
      {"March 15, 1994", kUS, 0},
      {"Dienstag, 15. März 1994", kDE, 0},
      // A date with a time, either order.
      {"3/15/1994 7:30 PM", kUS, At(19, 30)},
      {"15.03.1994 19:30", kDE, At(19, 30)},
      {"19:30 1994-03-15", kGB, At(19, 30)},
      {"1994-03-15T19:30:05", kUS, At(19, 30, 5)},
      // Not a date/time.
      {"", kUS, std::nullopt},
      {"   ", kUS, std::nullopt},
      {"abc", kUS, std::nullopt},
      {"25:00", kUS, std::nullopt},
      {"24:00", kGB, std::nullopt},
      {"12:60", kUS, std::nullopt},
      {"7:30:60", kUS, std::nullopt},
      {"13:00 PM", kUS, std::nullopt},
      {"0:30 am", kUS, std::nullopt},
      {"7", kUS, std::nullopt},
      {"1994", kUS, std::nullopt},
      {"7:30 xm", kUS, std::nullopt},
      {"7::30", kUS, std::nullopt},
      {"7:30:", kUS, std::nullopt},
      {":30", kUS, std::nullopt},
      {"7:300", kUS, std::nullopt},
      {"7:30.15", kFI, std::nullopt},
      {"19.30", kUS, std::nullopt},
      {"15/03/1994", kUS, std::nullopt},
      {"3/15/1994", kGB, std::nullopt},
      {"29/02/1900", kGB, std::nullopt},
      {"2/30/1994", kUS, std::nullopt},
      {"3/15/1994 25:00", kUS, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.locale.name().toStdString());
    // The literals are UTF-8 (see "März"), so they are converted explicitly. EXPECT rather than
    // ASSERT lets the remaining rows run after a failure.
    EXPECT_EQ(ParseTimeOfDay(QString::fromUtf8(c.text), c.locale), c.timeOfDay);
  }
}

// ---- The regional formats ----

TEST(TimeFormats, FollowTheLocale) {
  struct Case {
    const QLocale& locale;
    QTime time;
    const char* longTime;
    const char* longDate;
    const char* mediumTime;
  };
  // The medium time is a 12-hour form with a two-digit hour even where the long time uses 24
  // hours: for kGB 00:30 reads "12:30 am" beside "00:30:00". The separator and designator still
  // come from the locale, as in "07.05 ip." for kFI. The date is the same for each row, so only
  // its wording varies.
  const Case cases[] = {
      {kUS, QTime(19, 5, 7), "7:05:07 PM", "Tuesday, March 15, 1994", "07:05 PM"},
      {kUS, QTime(9, 5, 7), "9:05:07 AM", "Tuesday, March 15, 1994", "09:05 AM"},
      {kGB, QTime(19, 5, 7), "19:05:07", "Tuesday, 15 March 1994", "07:05 pm"},
      {kGB, QTime(0, 30, 0), "00:30:00", "Tuesday, 15 March 1994", "12:30 am"},
      {kDE, QTime(19, 5, 7), "19:05:07", "Dienstag, 15. März 1994", "07:05 PM"},
      {kFI, QTime(19, 5, 7), "19.05.07", "tiistaina 15. maaliskuuta 1994", "07.05 ip."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString() + ' ' + c.time.toString().toStdString());
    const TimeFormats formats(c.locale);
    EXPECT_EQ(formats.LongTime(c.time), QString::fromUtf8(c.longTime));
    EXPECT_EQ(formats.LongDate(QDate(1994, 3, 15)), QString::fromUtf8(c.longDate));
    EXPECT_EQ(formats.MediumTime(c.time), QString::fromUtf8(c.mediumTime));
  }
  // Two overloads must agree on one padded 24-hour form that ignores the locale: one takes a
  // QTime, the other seconds since midnight. At(23, 59, 59) is 86399, the last second of a day.
  EXPECT_EQ(HoursMinutesSeconds(QTime(9, 5, 7)), "09:05:07");
  EXPECT_EQ(HoursMinutesSeconds(At(23, 59, 59)), "23:59:59");
}

TEST(TimeFormats, PatternsLoseOnlyTheirZoneAndWeekday) {
  // The zone letter goes together with the blank or brackets around it, whether it stands first or
  // last, so no stray blank or "()" is left in the displayed time.
  EXPECT_EQ(WithoutTimeZone("h:mm:ss AP t"), "h:mm:ss AP");
  EXPECT_EQ(WithoutTimeZone("t HH:mm:ss"), "HH:mm:ss");
  EXPECT_EQ(WithoutTimeZone("HH:mm:ss (t)"), "HH:mm:ss");
  // Text in single quotes is literal in a Qt pattern, so the quoted 'h', 'min' and 's' have to
  // come through untouched.
  EXPECT_EQ(WithoutTimeZone("HH 'h' mm 'min' ss 's' t"), "HH 'h' mm 'min' ss 's'");
  EXPECT_EQ(WithoutWeekday("dddd, MMMM d, yyyy"), "MMMM d, yyyy");
  // Here the weekday follows the quoted text with no blank or comma between them, so removal can't
  // depend on a separator.
  EXPECT_EQ(WithoutWeekday("yyyy'年'M'月'd'日'dddd"), "yyyy'年'M'月'd'日'");
  // A single d is the day of the month, not a weekday, so this pattern has to come back unchanged.
  EXPECT_EQ(WithoutWeekday("d MMM yyyy"), "d MMM yyyy");
  // The result has one letter for each of day, month and year, in the order in which the locale
  // writes them.
  EXPECT_EQ(DateFieldOrder(kUS), "Mdy");
  EXPECT_EQ(DateFieldOrder(kDE), "dMy");
  EXPECT_EQ(DateFieldOrder(QLocale(QLocale::Japanese, QLocale::Japan)), "yMd");
  EXPECT_EQ(TimeSeparator(kFI), QChar('.'));
  // In this locale times are written like "19 h 30", so there is no single separator character to
  // return and callers must handle nullopt.
  EXPECT_EQ(TimeSeparator(kCA), std::nullopt);
}

// ---- The alarm model ----

TEST(AlarmModel, StartUpCheckReportsStoredTextsThatAreNoTime) {
  struct Case {
    const char* alarm1;
    const char* alarm2;
    // The expected boxes in the order shown, alarm 1 before alarm 2; an empty list means the check
    // stays silent.
    std::vector<QString> messages;
    QString caption1;
    QString caption2;
  };
  // An empty text is an unset alarm and gives no message, but a single blank counts as something
  // entered and is reported as not valid. Both end with the "Unset." caption.
  const Case cases[] = {
      {"", "", {}, "Alarm 1 Unset.", "Alarm 2 Unset."},
      {"abc",
       "8:15",
       {"The time you entered for Alarm No.1 was not valid."},
       "Alarm 1 Unset.",
       "Alarm 2: <08:15:00>"},
      {"7:30 pm",
       "25:00",
       {"The time you entered for Alarm No.2 was not valid."},
       "Alarm 1: <19:30:00>",
       "Alarm 2 Unset."},
      {" ",
       "x",
       {"The time you entered for Alarm No.1 was not valid.",
        "The time you entered for Alarm No.2 was not valid."},
       "Alarm 1 Unset.",
       "Alarm 2 Unset."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alarm1) + " / " + c.alarm2);
    sim::SimUserInterface ui;
    AlarmTexts alarms;
    alarms.Alarm1 = c.alarm1;
    alarms.Alarm2 = c.alarm2;
    // The captions and flags start at values that no row expects, so the checks below pass only if
    // ValidateAlarms really writes both captions and clears both flags.
    alarms.panelCaptions = {"before", "before"};
    alarms.Alarm1Fired = alarms.Alarm2Fired = kTrue;
    ValidateAlarms(alarms, ui, kUS);
    std::vector<QString> shown;
    for (const auto& box : ui.messages) {
      shown.push_back(box.text);
      // The box carries just an OK button and an empty title, so the text alone has to say which
      // alarm is meant.
      EXPECT_EQ(box.flags, mb::OK);
      EXPECT_EQ(box.title, "");
    }
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(alarms.panelCaptions[0], c.caption1);
    EXPECT_EQ(alarms.panelCaptions[1], c.caption2);
    EXPECT_EQ(alarms.Alarm1Fired, kFalse);
    EXPECT_EQ(alarms.Alarm2Fired, kFalse);
    // The texts stay exactly as they were, valid or not.
    EXPECT_EQ(alarms.Alarm1, c.alarm1);
    EXPECT_EQ(alarms.Alarm2, c.alarm2);
  }
}

TEST(AlarmModel, FieldsShowTheDisplayedFormOrTheStoredText) {
  // A text that parses is shown in the 24-hour form with seconds, whatever notation it was typed
  // in. One that doesn't parse comes back unchanged.
  EXPECT_EQ(AlarmFieldText("7:30 pm", kUS), "19:30:00");
  EXPECT_EQ(AlarmFieldText("", kUS), "");
  EXPECT_EQ(AlarmFieldText("abc", kUS), "abc");
}

TEST(AlarmModel, ClearingEmptiesTextsAndPanelsButNotTheFlags) {
  // The values are matched to fields by position: two times, two messages, two fired flags, then
  // the captions. Reordering the fields of AlarmTexts would silently change what this sets up. The
  // flags differ on purpose, so a clear that set both to the same value would fail one of the
  // checks below.
  AlarmTexts alarms{"7:30 pm", "8:00", "tea", "walk", kTrue, kFalse, {"a", "b"}};
  ClearAlarms(alarms);
  // The joined string is empty only if all four texts are, so one comparison covers them.
  EXPECT_EQ(alarms.Alarm1 + alarms.Alarm2 + alarms.Message1 + alarms.Message2, "");
  EXPECT_EQ(alarms.panelCaptions[0], "Alarm 1 Unset.");
  EXPECT_EQ(alarms.panelCaptions[1], "Alarm 2 Unset.");
  EXPECT_EQ(alarms.Alarm1Fired, kTrue);
  EXPECT_EQ(alarms.Alarm2Fired, kFalse);
}

// ---- Firing ----

struct Tick {
  int day;  // days after the first
  // Seconds since midnight, as At gives them.
  int timeOfDay;
};

// One expected or observed reminder: tick is the zero-based index into the row's ticks, alarm is 1
// or 2.
struct Fired {
  std::size_t tick;
  int alarm;
  // Lets EXPECT_EQ compare whole vectors of Fired, so order and count are checked along with the
  // values.
  friend bool operator==(const Fired&, const Fired&) = default;
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages; without
// it a mismatch would print as raw bytes.
std::ostream& operator<<(std::ostream& out, const Fired& fired) {
  return out << "alarm " << fired.alarm << " at tick " << fired.tick;
}

TEST(AlarmFiring, FiresOncePerDayByTheTimeOfDay) {
  struct Case {
    const char* name;
    const char* alarm1;
    const char* alarm2;
    std::vector<Tick> ticks;
    std::vector<Fired> fired;
  };
  // The rows follow one rule: an alarm fires on the first tick at or after its time of day, then
  // stays quiet until a tick sees a time earlier than the alarm, which arms it again. For "10:00"
  // in the last row, day 1 has ticks only at 11:00 and 23:00, so nothing arms it and that day is
  // missed; 1:00 on day 2 arms it and 10:00 fires, at tick 5. No time of day is earlier than
  // 00:00:00, hence the midnight row fires once.
  const Case cases[] = {
      {"due at its second",
       "10:00",
       "",
       {{0, At(9, 59, 59)},
        {0, At(10, 0)},
        {0, At(10, 0, 1)},
        {0, At(23, 0)},
        {1, At(0, 0, 1)},
        {1, At(9, 59, 59)},
        {1, At(10, 0)}},
       {{1, 1}, {6, 1}}},
      {"later in the day",
       "14:30",
       "",
       {{0, At(1, 0)}, {0, At(14, 29)}, {0, At(14, 30)}},
       {{2, 1}}},
      {"12-hour text", "7:30 PM", "", {{0, At(19, 29, 59)}, {0, At(19, 30)}}, {{1, 1}}},
      {"midnight is never re-armed",
       "00:00:00",
       "",
       {{0, At(9, 0)}, {0, At(23, 59, 59)}, {1, 0}, {1, At(12, 0)}, {2, 0}},
       {{0, 1}}},
      {"already past at start-up", "08:00", "", {{0, At(9, 0)}, {0, At(9, 0, 1)}}, {{0, 1}}},
      {"both due in one tick, alarm 1 first",
       "12:00",
       "12:00",
       {{0, At(12, 0, 5)}},
       {{0, 1}, {0, 2}}},
      {"alarm 2 alone", "", "6:00 am", {{0, At(5, 0)}, {0, At(6, 0)}}, {{1, 2}}},
      {"an invalid alarm never fires", "abc", "25:00", {{0, At(1, 0)}, {0, At(23, 0)}}, {}},
      {"clock set back by hours re-arms",
       "10:00",
       "",
       {{0, At(10, 0)}, {0, At(11, 0)}, {0, At(8, 0)}, {0, At(9, 59)}, {0, At(10, 0)}},
       {{0, 1}, {4, 1}}},
      {"clock set forward past the alarm fires once",
       "10:00",
       "",
       {{0, At(7, 0)}, {0, At(13, 0)}, {0, At(13, 0, 1)}},
       {{1, 1}}},
      {"clock set forward over midnight without a tick before the alarm",
       "10:00",
       "",
       {{0, At(10, 0)},
        {0, At(22, 0)},
        {1, At(11, 0)},
        {1, At(23, 0)},
        {2, At(1, 0)},
        {2, At(10, 0)}},
       {{0, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlatform sim;
    AlarmTexts alarms;
    alarms.Alarm1 = c.alarm1;
    alarms.Alarm2 = c.alarm2;
    // The platform, texts and firing object are new for each row, so no fired flag or old message
    // carries over.
    AlarmFiring firing;
    std::vector<Fired> fired;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      // Days count from 15 March 1994. Seconds are turned into milliseconds for QTime; the
      // largest, 86399000, still fits in an int.
      sim.clock().now = QDateTime(QDate(1994, 3, 15).addDays(c.ticks[i].day),
                                  QTime::fromMSecsSinceStartOfDay(c.ticks[i].timeOfDay * 1000));
      // The simulated interface keeps the messages of the whole row, so those from this index on
      // were shown by the current tick.
      const std::size_t before = sim.ui().messages.size();
      firing.CheckAlarms(alarms, sim.ui(), sim.clock());
      // The alarm number is read back from the start of the text. Two reminders in one tick give
      // two entries with the same index, in the order shown.
      for (std::size_t m = before; m < sim.ui().messages.size(); ++m)
        fired.push_back({i, sim.ui().messages[m].text.startsWith("Alarm 1") ? 1 : 2});
    }
    EXPECT_EQ(fired, c.fired);
  }
}

TEST(AlarmFiring, ReminderNamesTheTextAsTypedAndTheTimeNow) {
  SimPlatform sim;
  AlarmTexts alarms;
  alarms.Alarm1 = "7:30 pm";
  alarms.Message1 = "Dentist";
  alarms.Alarm2 = "19:00";
  // The extra 600 ms must not show: the reminder gives whole seconds, 19:30:00. Alarm 2, set for
  // 19:00, is already past at this first check, so it fires in the same call.
  sim.clock().now = QDateTime(QDate(1994, 3, 15), QTime(19, 30, 0, 600));
  AlarmFiring firing;
  firing.CheckAlarms(alarms, sim.ui(), sim.clock());
  // ASSERT stops here on a wrong count, because the lines below index into the list.
  ASSERT_EQ(sim.ui().messages.size(), 2u);
  EXPECT_EQ(sim.ui().messages[0].text,
            "Alarm 1 set for 7:30 pm. The current time is 19:30:00. \r\rDentist");
  // With no message the text still ends in the two carriage returns that would come before it.
  EXPECT_EQ(sim.ui().messages[1].text, "Alarm 2 set for 19:00. The current time is 19:30:00. \r\r");
  EXPECT_EQ(sim.ui().messages[0].flags, mb::OK);
  EXPECT_EQ(sim.ui().messages[0].title, "");
}

TEST(AlarmFiring, ChangingAnAlarmAfterItFiredKeepsItsFlag) {
  struct Case {
    const char* changedTo;
    bool firesAtNoon;
  };
  // The alarm has fired at 8:00 and is changed after 9:00. With "12:00" the tick at 9:00:01 is
  // earlier than the new time, so the alarm is armed again and noon brings a second box. With
  // "07:00" that tick is already past the new time, the old flag stays, and the count remains 1.
  for (const Case& c : {Case{"12:00", true}, Case{"07:00", false}}) {
    SCOPED_TRACE(c.changedTo);
    SimPlatform sim;
    AlarmTexts alarms;
    alarms.Alarm1 = "08:00";
    AlarmFiring firing;
    // Only the time changes and the date stays, so all the ticks fall on one day.
    auto tickAt = [&](int timeOfDay) {
      sim.clock().now.setTime(QTime::fromMSecsSinceStartOfDay(timeOfDay * 1000));
      firing.CheckAlarms(alarms, sim.ui(), sim.clock());
    };
    tickAt(At(8, 0));
    ASSERT_EQ(sim.ui().messages.size(), 1u);
    tickAt(At(9, 0));
    alarms.Alarm1 = c.changedTo;
    tickAt(At(9, 0, 1));
    tickAt(At(12, 0));
    EXPECT_EQ(sim.ui().messages.size(), c.firesAtNoon ? 2u : 1u);
  }
}

// A message box that lets timer ticks run while it is open, as a real one does.
class TickingUserInterface final : public UserInterface {
 public:
  // The text is recorded before the callback runs, and the callback runs before this returns. A
  // tick made there therefore lands inside the CheckAlarms call that opened the box.
  int MessageBox(const QString& text, int, const QString&) override {
    shown.push_back(text);
    // Calling an empty std::function throws, so a test that sets no callback needs this check.
    if (whileOpen) whileOpen();
    return mb::AnswerOK;
  }
  QAction* PopupMenu(QMenu&) override { return nullptr; }
  void RunModal(QDialog&) override {}
  std::optional<QString> OpenFileDialog(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }

  std::function<void()> whileOpen;
  std::vector<QString> shown;
};

TEST(AlarmFiring, TicksWhileAReminderIsOpenDoNothing) {
  SimPlatform sim;
  TickingUserInterface ui;
  AlarmTexts alarms;
  alarms.Alarm1 = "12:00";
  alarms.Alarm2 = "12:00";
  sim.clock().now.setTime(QTime(12, 0));
  AlarmFiring firing;
  // Counts the callbacks, one for each box. Two nested ticks and two boxes together mean that the
  // nested calls added none of their own.
  int nestedTicks = 0;
  ui.whileOpen = [&] {
    ++nestedTicks;
    EXPECT_TRUE(firing.checking());
    firing.CheckAlarms(alarms, ui, sim.clock());
  };
  firing.CheckAlarms(alarms, ui, sim.clock());
  EXPECT_EQ(nestedTicks, 2);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_TRUE(ui.shown[0].startsWith("Alarm 1"));
  EXPECT_TRUE(ui.shown[1].startsWith("Alarm 2"));
  // The marker has to drop again once the outer call is done, or later ticks would be ignored for
  // good.
  EXPECT_FALSE(firing.checking());
}

// ---- The alarm dialog ----

class AlarmDialogTest : public testing::Test {
 protected:
  // The order of these members matters: the host is built from sim, and the toolbar from the host,
  // its form and the alarm texts. They are built in this order and destroyed in reverse.
  SimPlatform sim;
  TestStripHost host{sim};
  AlarmTexts alarms;
  // The Time toolbar whose alarm panels the dialog updates.
  TimeToolbar toolbar{host.form, host, alarms};

  // The dialog runs to its end inside this call, driven by the queued scripts, so each Showing has
  // to be set up before Open.
  void Open() { OpenAlarmDialog(host, alarms, toolbar); }
  // What the alarm panels show.
  std::array<QString, kAlarmCount> Panels() const {
    return {toolbar.AlarmPanel[0]->caption(), toolbar.AlarmPanel[1]->caption()};
  }
  // The panels as they are before any dialog.
  static std::array<QString, kAlarmCount> DesignPanels() {
    return {"Alarm 1 Unset.", "Alarm 2 Unset."};
  }
  // One showing of the dialog: fill the fields as given, then OK.
  void Showing(std::function<void(GetAlarmTime&)> edit, bool pressOK = true) {
    // Each script serves one showing of the dialog, in the order queued, so a test that expects
    // the dialog to come back queues two. The edit is captured by value because it runs after
    // Showing has returned; whatever it captures by reference must live until Open is done.
    sim.ui().modalScripts.push_back([edit, pressOK](QDialog& dialog) {
      // The cast is unchecked, so these scripts may only be used where the next modal dialog is a
      // GetAlarmTime.
      auto& form = static_cast<GetAlarmTime&>(dialog);
      if (edit) edit(form);
      if (pressOK) form.cmdOK.click();
    });
  }
  std::vector<QString> Messages() {
    std::vector<QString> texts;
    for (const auto& box : sim.ui().messages) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(AlarmDialogTest, OpensWithTheDisplayedFormsAndTheMessages) {
  alarms.Alarm1 = "7:30 pm";
  alarms.Message1 = "Dentist";
  alarms.Alarm2 = "abc";
  alarms.Message2 = "kept";
  std::vector<QString> fields;
  // The fields are read inside the script, while the form is up, and copied into a local so that
  // they can be compared after Open.
  Showing(
      [&](GetAlarmTime& form) {
        fields = {form.VarAlarm1.text(), form.VarMess1.toPlainText(), form.VarAlarm2.text(),
                  form.VarMess2.toPlainText(), form.windowTitle()};
      },
      false);
  Open();
  EXPECT_EQ(fields,
            (std::vector<QString>{"19:30:00", "Dentist", "abc", "kept", "Set/Unset Alarms"}));
  // Closed without OK: nothing changes.
  EXPECT_EQ(alarms.Alarm1, "7:30 pm");
  EXPECT_EQ(Panels(), DesignPanels());
  // Holds one entry per showing, so this checks both which form ran and that it ran once.
  EXPECT_EQ(sim.ui().modalForms, std::vector<QString>{"GetAlarmTime"});
}

TEST_F(AlarmDialogTest, OKKeepsTheTextsAsTypedAndShowsThemOnThePanels) {
  alarms.panelCaptions = {"old 1", "old 2"};
  Showing([](GetAlarmTime& form) {
    form.VarAlarm1.setText("7:30 pm");
    form.VarMess1.setPlainText("Dentist");
    form.VarAlarm2.setText("");
    form.VarMess2.setPlainText("orphan");
  });
  Open();
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(alarms.Alarm1, "7:30 pm");
  EXPECT_EQ(alarms.Message1, "Dentist");
  EXPECT_EQ(alarms.Message2, "orphan");  // kept for the run, dropped at the next start
  // The caption carries the 24-hour form while the stored text above remains "7:30 pm".
  EXPECT_EQ(alarms.panelCaptions[0], "Alarm 1: <19:30:00>");
  EXPECT_EQ(alarms.panelCaptions[1], "Alarm 2 Unset.");
  EXPECT_EQ(Panels(), alarms.panelCaptions);
  EXPECT_EQ(sim.ui().modalForms.size(), 1u);
}

TEST_F(AlarmDialogTest, RejectedTimeShowsTheDialogAgainAsLeft) {
  alarms.panelCaptions = {"old 1", "old 2"};
  Showing([](GetAlarmTime& form) { form.VarAlarm1.setText("abc"); });
  // The first showing enters "abc" and OK reports it; the second records what the field holds
  // before replacing it. If the form were filled anew in between, the typed text could be lost.
  QString fieldOnReshow;
  Showing([&](GetAlarmTime& form) {
    fieldOnReshow = form.VarAlarm1.text();
    form.VarAlarm1.setText("8:00");
  });
  Open();
  EXPECT_EQ(fieldOnReshow, "abc");
  EXPECT_EQ(Messages(), std::vector<QString>{"The time you entered for Alarm No.1 was not valid."});
  EXPECT_EQ(sim.ui().modalForms.size(), 2u);
  EXPECT_EQ(alarms.Alarm1, "8:00");
  EXPECT_EQ(alarms.panelCaptions[0], "Alarm 1: <08:00:00>");
  EXPECT_EQ(Panels(), alarms.panelCaptions);
}

TEST_F(AlarmDialogTest, BothRejectedGiveTwoMessagesThenOneReshow) {
  alarms.panelCaptions = {"old 1", "old 2"};
  Showing([](GetAlarmTime& form) {
    form.VarAlarm1.setText("abc");
    form.VarAlarm2.setText("25:00");
  });
  // The second showing is closed without OK: its edits go, the first OK's texts stay.
  Showing([](GetAlarmTime& form) { form.VarAlarm1.setText("9:00"); }, false);
  Open();
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"The time you entered for Alarm No.1 was not valid.",
                                  "The time you entered for Alarm No.2 was not valid."}));
  EXPECT_EQ(sim.ui().modalForms.size(), 2u);
  EXPECT_EQ(alarms.Alarm1, "abc");
  EXPECT_EQ(alarms.Alarm2, "25:00");
  // An OK with rejected times stores the texts but leaves the captions alone, so text and caption
  // can differ until a later OK is accepted.
  EXPECT_EQ(alarms.panelCaptions[0], "old 1");
  EXPECT_EQ(alarms.panelCaptions[1], "old 2");
}

TEST_F(AlarmDialogTest, ReopeningShowsTheDisplayedFormOfTheStoredText) {
  Showing([](GetAlarmTime& form) { form.VarAlarm1.setText("7:30 pm"); });
  Open();
  QString shown;
  Showing([&](GetAlarmTime& form) { shown = form.VarAlarm1.text(); }, false);
  Open();
  EXPECT_EQ(shown, "19:30:00");
  // Showing the 24-hour form must not write it back: a close without OK leaves the text as typed.
  EXPECT_EQ(alarms.Alarm1, "7:30 pm");
}

TEST_F(AlarmDialogTest, TabOrderRunsThroughTheFieldsToOK) {
  GetAlarmTime form(host);
  std::vector<QString> order;
  QWidget* widget = &form.VarAlarm1;
  // The focus chain is a ring, so the walk ends when it comes back to its first widget; testing at
  // the bottom lets that widget be counted once.
  do {
    // The chain also holds widgets that Tab skips, such as labels, so only those whose policy
    // includes TabFocus are collected.
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != &form.VarAlarm1);
  EXPECT_EQ(order,
            (std::vector<QString>{"VarAlarm1", "VarMess1", "VarAlarm2", "VarMess2", "cmdOK"}));
  EXPECT_EQ(form.VarAlarm1.property("tag").toString(),
            "Enter a valid time. 24hr or 12hr notation.");
  EXPECT_EQ(form.VarMess2.property("tag").toString(),
            "This message will be displayed when Alarm 2 goes off.");
  EXPECT_EQ(form.size(), QSize(242, 309));
}

TEST_F(AlarmDialogTest, PointerOverTheBackgroundOrAPressOnALabelHidesTheTip) {
  GetAlarmTime form(host);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 200), QPointF(5, 200), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // Sent straight to the background widget, so the form need not be shown nor a real pointer
  // moved. The counter adds up over the test: 1 after the move, 2 after the press.
  QCoreApplication::sendEvent(&form.DaBackMan, &move);
  EXPECT_EQ(host.hiddenTips, 1);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form.MessageLabel2, &press);
  EXPECT_EQ(host.hiddenTips, 2);
}

TEST_F(AlarmDialogTest, FieldsHoldNoLineBreaks) {
  GetAlarmTime form(host);
  form.VarMess1.setFocus();
  // The event carries "\r" as its text, which a multi-line editor would normally insert as a line
  // break.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(&form.VarMess1, &enter);
  // Mixes a bare "\n" with "\r\n"; each has to become exactly one blank, so the pair must not turn
  // into two.
  QApplication::clipboard()->setText("call\nthe\r\ndentist");
  form.VarMess1.paste();
  EXPECT_EQ(form.VarMess1.toPlainText(), "call the dentist");
  // The time fields too: a line break could not be kept in the settings file.
  QApplication::clipboard()->setText("7:30\npm");
  form.VarAlarm2.paste();
  EXPECT_EQ(form.VarAlarm2.text(), "7:30 pm");
}

// Enter presses OK from every field; Escape closes the dialog, and the edits go.
TEST_F(AlarmDialogTest, EnterPressesOKAndEscapeClosesWithoutIt) {
  struct Case {
    const char* focus;
    Key key;
    bool pressesOK;
  };
  const Case cases[] = {
      {"VarAlarm1", kReturn, true},      {"VarMess1", kReturn, true},
      {"VarAlarm2", kKeypadEnter, true}, {"VarMess2", kReturn, true},
      {"VarAlarm1", kEscape, false},     {"VarMess2", kEscape, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + ", " + c.key.name);
    // The rows share one fixture, so the texts are reset and the panels redrawn before the
    // captions are noted for comparison.
    alarms = {};
    toolbar.ShowAlarmCaptions();
    const auto before = Panels();
    sim.ui().modalForms.clear();
    bool closed = false;
    Showing(
        [&](GetAlarmTime& form) {
          // The form has to be visible first: isVisible() is false for a form never shown, and the
          // closed check would then pass whatever the key did.
          form.show();
          form.VarAlarm1.setText("8:15");
          form.VarMess1.setPlainText("Dentist");
          // Fields are found by object name, so the names in the table must match those set on the
          // widgets; an unknown name would dereference null.
          Press(*form.findChild<QWidget*>(c.focus), c.key);
          closed = !form.isVisible();
        },
        false);
    Open();
    EXPECT_TRUE(closed);
    EXPECT_EQ(alarms.Alarm1, c.pressesOK ? "8:15" : "");
    EXPECT_EQ(alarms.Message1, c.pressesOK ? "Dentist" : "");
    EXPECT_EQ(Panels(), c.pressesOK ? alarms.panelCaptions : before);
    EXPECT_EQ(sim.ui().modalForms.size(), 1u);
  }
}

// ---- The caption time dialog ----

class TimeFrameTest : public testing::Test {
 protected:
  SimPlatform sim;
  TestStripHost host{sim};
  // An alias for the host's counter, so it must be declared after host.
  int& restores = host.restoredCaptions;
  // The dialog writes its choices straight into these members, which is how the tests see a change
  // while the form is still open.
  Flag leftAlign = kFalse;
  Flag captionTimerEnable = kTrue;
  QTimer captionTimer;

  std::unique_ptr<TimeFrame> Open() {
    auto form = std::make_unique<TimeFrame>(leftAlign, captionTimerEnable, captionTimer, host);
    // Building the form is not enough: LoadState puts the current side and timer state into the
    // controls, so it has to run before a test reads or clicks them.
    form->LoadState();
    return form;
  }
};

TEST_F(TimeFrameTest, CheckBoxShowsWhetherTheClockRunsNow) {
  struct Case {
    bool running;
    Flag leftAlign;
  };
  for (const Case& c : {Case{true, kFalse}, Case{false, kTrue}, Case{false, kFalse}}) {
    SCOPED_TRACE(std::to_string(c.running) + std::to_string(c.leftAlign));
    leftAlign = c.leftAlign;
    captionTimerEnable = kTrue;  // the setting does not decide: the timer does
    if (c.running)
      captionTimer.start(900);
    else
      captionTimer.stop();
    auto form = Open();
    EXPECT_EQ(form->EnableCaptionTimer.isChecked(), c.running);
    EXPECT_EQ(form->rbtnLeft.isEnabled(), c.running);
    EXPECT_EQ(form->rbtnRight.isEnabled(), c.running);
    // The side is shown even when the clock is off and both buttons are disabled, so the stored
    // choice stays readable.
    EXPECT_EQ(form->rbtnLeft.isChecked(), c.leftAlign != kFalse);
    EXPECT_EQ(form->rbtnRight.isChecked(), c.leftAlign == kFalse);
    // Opening changes nothing.
    EXPECT_EQ(captionTimer.isActive(), c.running);
    EXPECT_EQ(captionTimerEnable, kTrue);
    EXPECT_EQ(restores, 0);
    // OK on an untouched form must leave the stored side as it was.
    form->btnOk.click();
    EXPECT_EQ(leftAlign, c.leftAlign);
  }
}

TEST_F(TimeFrameTest, TheCheckBoxSwitchesTheClockAtOnce) {
  auto form = Open();
  // The timer has not been started in this test, so the box opens unchecked and the first click
  // switches the clock on, the second off.
  form->EnableCaptionTimer.click();
  EXPECT_TRUE(captionTimer.isActive());
  EXPECT_EQ(captionTimerEnable, kTrue);
  EXPECT_TRUE(form->rbtnLeft.isEnabled());
  EXPECT_EQ(restores, 0);
  form->EnableCaptionTimer.click();
  EXPECT_FALSE(captionTimer.isActive());
  EXPECT_EQ(captionTimerEnable, kFalse);
  EXPECT_FALSE(form->rbtnRight.isEnabled());
  // Captions are restored only on switching off, when a title may still carry the time; switching
  // on left the count at 0.
  EXPECT_EQ(restores, 1);
}

TEST_F(TimeFrameTest, TheSideTakesEffectAtOnceWithoutOK) {
  captionTimer.start(900);
  auto form = Open();
  form->rbtnLeft.click();
  EXPECT_EQ(leftAlign, kTrue);
  EXPECT_FALSE(form->rbtnRight.isChecked());
  form->rbtnRight.click();
  EXPECT_EQ(leftAlign, kFalse);
  form->rbtnLeft.click();
  form->reject();  // closed some other way than OK
  EXPECT_EQ(leftAlign, kTrue);
  EXPECT_EQ(form->size(), QSize(151, 171));
}

// Enter presses OK; Escape closes the dialog as its close button does. Either
// way the side chosen stays chosen and the clock runs on.
TEST_F(TimeFrameTest, EnterPressesOKAndEscapeClosesKeepingTheChoices) {
  const struct {
    Key key;
    QDialog::DialogCode result;
  } cases[] = {{kReturn, QDialog::Accepted},
               {kKeypadEnter, QDialog::Accepted},
               {kEscape, QDialog::Rejected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.name);
    leftAlign = kFalse;
    captionTimer.start(900);
    auto form = Open();
    // Needed for the visibility check after the key, since a form never shown already counts as
    // not visible.
    form->show();
    form->rbtnLeft.click();
    // The key goes to the check box rather than to a button, so the form itself has to act on it.
    // The box must not toggle either, or the timer would stop.
    Press(form->EnableCaptionTimer, c.key);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), c.result);
    EXPECT_EQ(leftAlign, kTrue);
    EXPECT_TRUE(captionTimer.isActive());
  }
}

// ---- The caption clock ----

class CaptionClockTest : public testing::Test {
 protected:
  SimPlatform sim;
  Flag leftAlign = kFalse;
  std::set<HWND> ours{7};
  // The clock is built from members declared above it, so it must stay last. The lambda looks in
  // the set on each call, so a handle added to ours later counts at once.
  CaptionClock clock{sim.windows(), sim.clock(), leftAlign,
                     [this](HWND window) { return ours.contains(window); }};

  QString Title(HWND window) { return sim.windows().WindowFor(window).title; }
  void Activate(HWND window) { sim.windows().active = window; }
  // Ticks are made by hand with a chosen time, so no test waits for a real timer.
  void TickAt(int hours, int minutes, int seconds) {
    sim.clock().now.setTime(QTime(hours, minutes, seconds));
    clock.CaptionClockTick();
  }
};

TEST_F(CaptionClockTest, FollowsTheActiveWindow) {
  const HWND a = sim.windows().OpenWindow("Notepad - README.TXT");
  const HWND b = sim.windows().OpenWindow("Calculator");
  Activate(a);
  TickAt(9, 5, 6);
  EXPECT_EQ(clock.ClockWindow, a);
  EXPECT_EQ(Title(a), "Notepad - README.TXT");  // tracked, not yet decorated
  TickAt(9, 5, 7);
  EXPECT_EQ(Title(a), "Notepad - README.TXT  <09:05:07>");
  TickAt(9, 5, 8);
  EXPECT_EQ(Title(a), "Notepad - README.TXT  <09:05:08>");

  Activate(b);
  // One tick does the whole switch: a gets its plain title back, then b is recorded along with its
  // title. The time appears on b only from the next tick.
  TickAt(9, 5, 9);
  EXPECT_EQ(Title(a), "Notepad - README.TXT");
  EXPECT_EQ(Title(b), "Calculator");
  EXPECT_EQ(clock.ClockWindow, b);
  // Holds the title without the time, which is what RestoreCaption puts back and what each new
  // decoration is built from.
  EXPECT_EQ(clock.ClockCaption, "Calculator");
  TickAt(9, 5, 10);
  EXPECT_EQ(Title(b), "Calculator  <09:05:10>");

  // Our own window active: the last other window keeps its clock.
  Activate(7);
  TickAt(9, 5, 11);
  EXPECT_EQ(Title(b), "Calculator  <09:05:11>");
  EXPECT_EQ(Title(7), "");
  EXPECT_EQ(clock.ClockWindow, b);

  clock.RestoreCaption();
  EXPECT_EQ(Title(b), "Calculator");
  EXPECT_EQ(clock.ClockWindow, b);  // kept: started again, it decorates b at once
  Activate(b);
  TickAt(9, 6, 0);
  EXPECT_EQ(Title(b), "Calculator  <09:06:00>");
}

TEST_F(CaptionClockTest, DecoratedTitleTakesTheChosenSide) {
  struct Case {
    Flag leftAlign;
    const char* title;
    const char* decorated;
  };
  // Two blanks always stand between title and time, even with an empty title, so the decorated
  // text then begins or ends with them.
  const Case cases[] = {
      {kFalse, "Notepad - README.TXT", "Notepad - README.TXT  <09:05:07>"},
      {kTrue, "Notepad - README.TXT", "<09:05:07>  Notepad - README.TXT"},
      {kFalse, "", "  <09:05:07>"},
      {kTrue, "", "<09:05:07>  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decorated);
    leftAlign = c.leftAlign;
    const HWND window = sim.windows().OpenWindow(c.title);
    Activate(window);
    // The first tick only records the window, and from the second row on also restores the one
    // before; the second tick decorates. The clock object is shared by the rows, so it has to pick
    // up the changed side as it goes.
    TickAt(9, 5, 6);
    TickAt(9, 5, 7);
    EXPECT_EQ(Title(window), c.decorated);
  }
}

TEST_F(CaptionClockTest, WindowsThatGoOrRenameThemselves) {
  const HWND a = sim.windows().OpenWindow("Editor");
  Activate(a);
  TickAt(9, 0, 0);
  TickAt(9, 0, 1);
  // The program renames itself: the title read at activation wins.
  sim.windows().WindowFor(a).title = "Editor - changed";
  // The title is rebuilt from the one recorded at activation rather than from what the window
  // shows now. That keeps times from piling up tick after tick, at the price of overwriting the
  // program's own change.
  TickAt(9, 0, 2);
  EXPECT_EQ(Title(a), "Editor  <09:00:02>");

  // No active window: a gets its own title back and nothing is tracked.
  Activate(0);
  TickAt(9, 0, 3);
  EXPECT_EQ(Title(a), "Editor");
  EXPECT_EQ(clock.ClockWindow, 0);
  EXPECT_EQ(clock.ClockCaption, "");
  // A further tick with nothing active and nothing tracked must leave the state empty.
  TickAt(9, 0, 4);
  EXPECT_EQ(clock.ClockWindow, 0);

  // A decorated window that closes: the next one is tracked as usual.
  const HWND b = sim.windows().OpenWindow("Shell");
  Activate(b);
  TickAt(9, 0, 5);
  TickAt(9, 0, 6);
  // The tracked handle now refers to no window, so the next tick has a title to restore and
  // nowhere to put it; it still has to go on and track the new window.
  sim.windows().DestroyWindow(b);
  const HWND c = sim.windows().OpenWindow("Viewer");
  Activate(c);
  TickAt(9, 0, 7);
  EXPECT_EQ(clock.ClockWindow, c);
  TickAt(9, 0, 8);
  EXPECT_EQ(Title(c), "Viewer  <09:00:08>");
}

}  // namespace
}  // namespace tolvane
