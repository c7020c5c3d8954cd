// SPDX-License-Identifier: GPL-3.0-or-later
// The task list and its window commands on the simulated desktop.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "program_start.h"
#include "sim_platform.h"

namespace tolvane {
namespace {

using sim::Choose;
using sim::MenuEntry;
using sim::SimPlatform;
using Window = sim::SimWindowServices::Window;

// A strip on a simulated desktop whose windows each test opens first.
class TaskListTest : public testing::Test {
 protected:
  // Declared before the form, so the form is destroyed first and the simulated platform it was
  // built on outlives it.
  SimPlatform sim;
  std::unique_ptr<SysForm> form;

  // Topmost last, as a user would have opened them.
  HWND Open(const QString& title) { return sim.windows().OpenWindow(title); }
  // Hands out a reference into the simulation, so a test can set a window's state directly as well
  // as read it.
  Window& W(HWND window) { return sim.windows().WindowFor(window); }

  // Builds the strip and fills its list for the first time. Windows meant for that first list, and
  // any settings file, have to be in place before this call; a window opened later shows up at the
  // next fill. ASSERT_TRUE ends only this helper when start-up fails, and the calling test still
  // runs on.
  void Start() {
    form = std::make_unique<SysForm>(sim.platform());
    ASSERT_TRUE(form->StartUp());
  }
  // Dereferences form, so this and the helpers built on it need Start() to have run.
  TaskToolbar& Tasks() { return *form->tasks; }
  QComboBox& List() { return *form->tasks->Task_List; }
  QStringList Entries() {
    QStringList entries;
    for (int i = 0; i < List().count(); ++i) entries << List().itemText(i);
    return entries;
  }
  // The order Restore, Minimise, Maximise, Close, Kill is the one CaptionsFor builds, so the two
  // lists compare directly.
  QStringList Captions() {
    const TaskToolbar& t = Tasks();
    return {t.RestoreText, t.MinimiseText, t.MaximiseText, t.CloseText, t.KillText};
  }
  // A selection made as the user makes it: the list's click follows.
  void Pick(int index) {
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user, so
    // the signal is raised by hand. A test that wants the selection changed without a click calls
    // setCurrentIndex itself.
    List().setCurrentIndex(index);
    emit List().activated(index);
  }
  // Sends the event straight to the list, so its handler runs before this returns and sees exactly
  // this reason, whichever widget really has the keyboard.
  void Focus(QEvent::Type type, Qt::FocusReason reason) {
    QFocusEvent event(type, reason);
    QCoreApplication::sendEvent(&List(), &event);
  }
  // The "Window Commands" button with the menu entry the user then chooses.
  void Command(const char* entry) {
    // The choice has to be queued before the click, because the menu pops up and is answered while
    // click() is still running.
    sim.ui().menuChoices.push_back(Choose(entry));
    form->tasks->TaskPopupButton->click();
  }
  // Plain concatenation with no special case: an empty title gives "Restore ''", which is what the
  // tests expect when nothing is selected.
  static QStringList CaptionsFor(const QString& t) {
    return {"Restore '" + t + "'", "Minimise '" + t + "'", "Maximise '" + t + "'",
            "Close '" + t + "'", "Kill '" + t + "'"};
  }
};

TEST_F(TaskListTest, StartUpListsTitledWindowsTopmostFirstAndSelectsTheFirst) {
  Open("Program Manager");
  Open("");  // untitled windows are not listed
  const HWND hidden = Open("Clipboard Viewer");
  W(hidden).state = WindowState::Minimised;  // and minimised ones are
  Open("Notepad - README.TXT");
  Start();
  // The reverse of the opening order, with the untitled window left out: Notepad was opened last,
  // so it is topmost and comes first.
  EXPECT_EQ(Entries(),
            QStringList({"Notepad - README.TXT", "Clipboard Viewer", "Program Manager"}));
  EXPECT_EQ(List().currentIndex(), 0);
  EXPECT_EQ(Captions(), CaptionsFor("Notepad - README.TXT"));
  EXPECT_EQ(form->ConfirmClose, kTrue);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->menuForm.Entry(entry::kTaskControl).isEnabled());
}

// The titles cover outer spaces, text outside ASCII, a surrogate pair, an ampersand, a tab and an
// apostrophe. The comparison is exact, so trimming or re-encoding any of them on the way into the
// list fails here.
TEST_F(TaskListTest, TitlesAreListedExactlyAsTheWindowsReportThem) {
  const QStringList titles = {"  padded  ",  "Grüße aus 東京", "rocket \U0001F680 launch",
                              "Tom & Jerry", "tab\there",      "Bob's Notes"};
  for (const QString& title : titles) Open(title);
  Start();
  // Each window opens on top of the earlier ones, so "Bob's Notes" is expected first and the
  // padded title last.
  QStringList topmostFirst(titles.rbegin(), titles.rend());
  EXPECT_EQ(Entries(), topmostFirst);
}

// The placeholder is an ordinary entry of the list, not an empty list with a hint, so the captions
// quote it like a title while the menu entry is disabled.
TEST_F(TaskListTest, AnEmptyDesktopShowsThePlaceholderAndDisablesTheControls) {
  Start();
  EXPECT_EQ(Entries(), QStringList({TaskToolbar::kNothingInTaskList}));
  EXPECT_EQ(List().currentText(), TaskToolbar::kNothingInTaskList);
  EXPECT_FALSE(form->menuForm.Entry(entry::kTaskControl).isEnabled());
  EXPECT_EQ(Captions(), CaptionsFor(TaskToolbar::kNothingInTaskList));
}

TEST_F(TaskListTest, CaptionsQuoteTheSelectedTitleUnchangedAndTheMenuShowsThem) {
  Open("Tom & Jerry");
  Open("Bob's Notes");
  Start();
  EXPECT_EQ(Captions(), CaptionsFor("Bob's Notes"));
  // "Tom & Jerry" was opened first and lies beneath the other window, so it is entry 1.
  Pick(1);
  EXPECT_EQ(Captions(), CaptionsFor("Tom & Jerry"));
  // No choice is queued here; the click is made for the menu it pops up, whose captions are then
  // read back from the simulation.
  form->tasks->TaskPopupButton->click();
  const MenuEntry& popped = sim.ui().poppedMenus.back();
  ASSERT_EQ(popped.name, entry::kTaskControl);
  QStringList shown;
  for (const MenuEntry& entry : popped.children)
    if (!entry.separator) shown << entry.caption;
  // '&' is doubled so that the menu shows it rather than an accelerator.
  EXPECT_EQ(shown, QStringList({"Restore 'Tom && Jerry'", "Minimise 'Tom && Jerry'",
                                "Maximise 'Tom && Jerry'", "Close 'Tom && Jerry'",
                                "Windows Task Manager...", "Kill 'Tom && Jerry'"}));
}

// Runs each state change on one window while a second stays Normal, which shows that the command
// reached the selected title and nothing else. The target is topmost, so Start() has already
// selected it and no Pick is needed.
TEST_F(TaskListTest, WindowCommandsActOnTheSelectedTitleAndUnloadTheMenu) {
  struct Case {
    const char* entry;
    WindowState before;
    WindowState after;
  };
  const Case cases[] = {
      {entry::kRestoreWindow, WindowState::Minimised, WindowState::Normal},
      {entry::kRestoreWindow, WindowState::Maximised, WindowState::Normal},
      {entry::kMinimiseWindow, WindowState::Normal, WindowState::Minimised},
      {entry::kMaximiseWindow, WindowState::Normal, WindowState::Maximised},
  };
  const HWND other = Open("Calculator");
  const HWND target = Open("Write - LETTER.WRI");
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The starting state is set anew for each case, so no case depends on what the one before it
    // left behind.
    W(target).state = c.before;
    Command(c.entry);
    EXPECT_EQ(W(target).state, c.after);
    EXPECT_EQ(W(other).state, WindowState::Normal);
    EXPECT_FALSE(form->menuForm.IsLoaded());
    // The list is not refilled by these commands.
    EXPECT_EQ(List().currentText(), "Write - LETTER.WRI");
  }
}

// The list first holds Clock and Calculator. Closing Calculator, entry 1, refills it to Notepad
// and Clock; keeping index 1 would now select Clock, so the check for index 0 shows that the
// selection was really reset.
TEST_F(TaskListTest, CloseRemovesTheWindowAndSelectsTheFirstOfTheRefilledList) {
  Open("Calculator");
  Open("Clock");
  Start();
  Open("Notepad");  // opened after the fill: listed by the refill
  Pick(1);          // Calculator
  Command(entry::kCloseWindow);
  EXPECT_EQ(Entries(), QStringList({"Notepad", "Clock"}));
  EXPECT_EQ(List().currentIndex(), 0);
  EXPECT_EQ(Captions(), CaptionsFor("Notepad"));
  EXPECT_FALSE(form->menuForm.IsLoaded());
}

TEST_F(TaskListTest, ClosingTheLastWindowLeavesThePlaceholder) {
  Open("Clock");
  Start();
  Command(entry::kCloseWindow);
  EXPECT_EQ(Entries(), QStringList({TaskToolbar::kNothingInTaskList}));
  EXPECT_EQ(List().currentText(), TaskToolbar::kNothingInTaskList);
}

// Commands look their window up by title rather than by list entry, so picking the lower of two
// equal titles still minimises the upper one.
TEST_F(TaskListTest, TwoWindowsWithOneTitleAreTwoEntriesAndCommandsReachTheTopmost) {
  const HWND lower = Open("Untitled - Notepad");
  const HWND upper = Open("Untitled - Notepad");
  Start();
  EXPECT_EQ(Entries(), QStringList({"Untitled - Notepad", "Untitled - Notepad"}));
  Pick(1);  // the entry of the lower window
  Command(entry::kMinimiseWindow);
  EXPECT_EQ(W(upper).state, WindowState::Minimised);
  EXPECT_EQ(W(lower).state, WindowState::Normal);
}

TEST_F(TaskListTest, ATitleThatNoLongerExistsMakesCommandsDoNothing) {
  const HWND renamed = Open("Paintbrush - (Untitled)");
  const HWND closed = Open("Cardfile");
  Start();
  // The list is not refilled here, so entry 0 still reads "Cardfile" and entry 1 "Paintbrush -
  // (Untitled)", titles no window has any more.
  sim.windows().SetWindowText(renamed, "Paintbrush - PICTURE.BMP");
  sim.windows().DestroyWindow(closed);
  // Close has to come last, because it refills the list and the stale titles are gone after it.
  // The first three commands run on both entries; Close runs on entry 0, and then a single entry
  // is left.
  for (const char* entry : {entry::kRestoreWindow, entry::kMinimiseWindow, entry::kMaximiseWindow,
                            entry::kCloseWindow}) {
    for (int index : {0, 1}) {
      SCOPED_TRACE(std::string(entry) + " on entry " + std::to_string(index));
      if (index >= List().count()) continue;  // Close refilled the list
      Pick(index);
      // Stops the test if the list was refilled too early: the selection would then name a living
      // window and the checks below would prove nothing.
      ASSERT_NE(List().currentText(), "Paintbrush - PICTURE.BMP");
      Command(entry);
      // The request is still recorded, but addressed to window 0, which is how a failed lookup by
      // title shows in the simulation.
      EXPECT_EQ(sim.windows().sentMessages().back().window, 0);
      EXPECT_EQ(W(renamed).state, WindowState::Normal);
    }
  }
  EXPECT_EQ(Entries(), QStringList({"Paintbrush - PICTURE.BMP"}));
}

TEST_F(TaskListTest, KillAsksSystemModallyAndSendsTheCloseRequestOnYes) {
  Open("Terminal");
  const HWND target = Open("Bob's Notes");
  Start();
  // The answer has to be waiting before the command, since the question is asked while the command
  // runs.
  sim.ui().answers.push_back(mb::AnswerYes);
  Command(entry::kKillWindow);
  ASSERT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.ui().messages[0].text, "Do you want to kill Bob's Notes ?");
  EXPECT_EQ(sim.ui().messages[0].title, "Kill Bob's Notes");
  // The flags are compared as a whole, so a dropped or an added one fails, not just a missing
  // system-modal bit.
  EXPECT_EQ(sim.ui().messages[0].flags, mb::YesNo | mb::IconStop | mb::SystemModal);
  const auto& sent = sim.windows().sentMessages().back();
  EXPECT_EQ(sent.window, target);
  EXPECT_EQ(sent.message, WM_CLOSE);
  // The simulated window went away on WM_CLOSE, and the refill that follows no longer finds it.
  EXPECT_EQ(Entries(), QStringList({"Terminal"}));
  EXPECT_EQ(List().currentIndex(), 0);
  EXPECT_FALSE(form->menuForm.IsLoaded());
}

TEST_F(TaskListTest, KillAnsweredNoSendsNothingButRefillsAndSelectsTheFirst) {
  Open("Terminal");
  Start();
  // Opened after the first fill, so its presence in the list below proves that the refill happens
  // even when the answer is No.
  Open("Calculator");
  sim.ui().answers.push_back(mb::AnswerNo);
  // The count is compared rather than the last message, because a No must add no message at all,
  // whatever was recorded earlier.
  const std::size_t sentBefore = sim.windows().sentMessages().size();
  Command(entry::kKillWindow);
  EXPECT_EQ(sim.windows().sentMessages().size(), sentBefore);
  EXPECT_EQ(Entries(), QStringList({"Calculator", "Terminal"}));
  EXPECT_EQ(List().currentIndex(), 0);
}

// Kill is a close request and not a forced end: a window that refuses it stays open, and the
// refill lists it again.
TEST_F(TaskListTest, KillOfAWindowThatAsksAndIsToldNoLeavesItListed) {
  const HWND editor = Open("Notepad - UNSAVED.TXT");
  W(editor).closesWhenAsked = false;
  Start();
  sim.ui().answers.push_back(mb::AnswerYes);
  Command(entry::kKillWindow);
  EXPECT_EQ(sim.windows().sentMessages().back().message, WM_CLOSE);
  EXPECT_EQ(Entries(), QStringList({"Notepad - UNSAVED.TXT"}));
}

TEST_F(TaskListTest, GainingTheFocusRefillsAndEmptiesTheSelection) {
  Open("Calculator");
  Start();
  Open("Notepad");
  // Takes the focus away first, so that the flag is seen to go false and then true again with the
  // FocusIn.
  Focus(QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(Tasks().TaskListHasFocus, kFalse);
  Focus(QEvent::FocusIn, Qt::TabFocusReason);
  EXPECT_EQ(Tasks().TaskListHasFocus, kTrue);
  EXPECT_EQ(Entries(), QStringList({"Notepad", "Calculator"}));
  EXPECT_EQ(List().currentIndex(), -1);
  EXPECT_EQ(Captions(), CaptionsFor(""));
  // A popup opening and closing, or the user visiting another program, is
  // no focus change of the list's.
  Pick(1);
  // With either reason neither event may touch the flag or the list. A refill would empty the
  // selection, so "Calculator" still being current shows that none ran.
  for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
    Focus(QEvent::FocusOut, reason);
    Focus(QEvent::FocusIn, reason);
    EXPECT_EQ(Tasks().TaskListHasFocus, kTrue);
    EXPECT_EQ(List().currentText(), "Calculator");
  }
}

// Opening the drop-down has the same effect as gaining the focus: a fresh list, nothing selected
// and captions with an empty title.
TEST_F(TaskListTest, OpeningTheDropDownOfTheFocusedListRefillsIt) {
  Open("Calculator");
  Start();
  Open("Notepad");
  // The strip's buttons take no focus: a user back at the list opens its
  // drop-down (a click, F4, Alt+Down) without its focus changing.
  List().showPopup();
  EXPECT_EQ(Entries(), QStringList({"Notepad", "Calculator"}));
  EXPECT_EQ(List().currentIndex(), -1);
  EXPECT_EQ(Captions(), CaptionsFor(""));
  List().hidePopup();
  // Closing it, or picking from it, fills nothing.
  Open("Clock");
  // Entry 0 is still Notepad: Clock is open by now but stays out of the list until the next fill.
  Pick(0);
  EXPECT_EQ(Entries(), QStringList({"Notepad", "Calculator"}));
  EXPECT_EQ(Captions(), CaptionsFor("Notepad"));
}

// An empty selection reads as "", which is also the title of the untitled window. A plain lookup
// by title would match that window, so an empty title has to find nothing.
TEST_F(TaskListTest, WithNothingSelectedCommandsLeaveUntitledWindowsAlone) {
  const HWND untitled = Open("");
  Open("Calculator");
  Start();
  Focus(QEvent::FocusIn, Qt::MouseFocusReason);  // empties the selection
  ASSERT_EQ(List().currentText(), "");
  for (const char* entry : {entry::kMinimiseWindow, entry::kMaximiseWindow, entry::kCloseWindow}) {
    // Repeated before each command, because a command may refill the list and select its first
    // entry, as Close does.
    Focus(QEvent::FocusIn, Qt::MouseFocusReason);
    Command(entry);
    EXPECT_EQ(sim.windows().sentMessages().back().window, 0) << entry;
  }
  Focus(QEvent::FocusIn, Qt::MouseFocusReason);
  sim.ui().answers.push_back(mb::AnswerYes);
  Command(entry::kKillWindow);
  // Two spaces stand before the question mark, because the empty title is put between them.
  EXPECT_EQ(sim.ui().messages.back().text, "Do you want to kill  ?");
  EXPECT_EQ(sim.windows().sentMessages().back().window, 0);
  EXPECT_EQ(W(untitled).state, WindowState::Normal);
  // Both windows are still open, so neither Close nor Kill reached one.
  EXPECT_EQ(sim.windows().stacking().size(), 2u);
}

TEST_F(TaskListTest, EnterActivatesTheChosenWindowAndIsSwallowed) {
  const HWND target = Open("Calculator");
  Open("Notepad");
  W(target).state = WindowState::Minimised;
  Start();
  Pick(1);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // A new key event starts out accepted, so the flag is cleared first; otherwise the check below
  // would pass even if the list ignored the key.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&List(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(sim.windows().GetActiveWindow(), target);
  EXPECT_EQ(W(target).state, WindowState::Normal);
  // The front of the stacking order is the topmost window, so Enter has raised the window as well
  // as restored and activated it.
  EXPECT_EQ(sim.windows().stacking().front(), target);
  EXPECT_EQ(List().currentText(), "Calculator");
}

TEST_F(TaskListTest, EnterInTheOpenDropDownTakesTheEntryThenActivatesIt) {
  const HWND target = Open("Calculator");
  Open("Notepad");
  Start();
  List().showPopup();
  QAbstractItemView& view = *List().view();
  // Moves the highlight within the drop-down to row 1, Calculator. This is the view's current
  // index, not yet the combo box's.
  view.setCurrentIndex(view.model()->index(1, 0));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Sent to the view and not to the list, since the open drop-down is what receives the keyboard.
  QCoreApplication::sendEvent(&view, &enter);
  // Lets work that was put off to the event loop finish before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(List().view()->isVisible());
  EXPECT_EQ(List().currentText(), "Calculator");
  EXPECT_EQ(Captions(), CaptionsFor("Calculator"));
  EXPECT_EQ(sim.windows().GetActiveWindow(), target);
}

// The impostor is opened after the fill and bears the placeholder's own text, so a lookup by title
// would find and activate it. The keypad's Enter is used here, where the other tests send
// Key_Return.
TEST_F(TaskListTest, EnterOnThePlaceholderLooksNothingUp) {
  Start();
  const HWND impostor = Open(TaskToolbar::kNothingInTaskList);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QCoreApplication::sendEvent(&List(), &enter);
  EXPECT_NE(sim.windows().GetActiveWindow(), impostor);
}

TEST_F(TaskListTest, AWindowThatGoesDuringAFillIsSkipped) {
  Open("Calculator");
  const HWND doomed = Open("Clock");
  Open("Notepad");
  Start();
  // Events run between the windows of a walk: this one at the first of them.
  QTimer::singleShot(0, form.get(), [&] { sim.windows().DestroyWindow(doomed); });
  Tasks().FillTaskList();
  EXPECT_EQ(Entries(), QStringList({"Notepad", "Calculator"}));
}

// The focus event asks for a second fill while the first is under way. Each title must appear
// once, with Cardfile on top, and nothing may be selected, as after any gain of focus; two
// interleaved walks would leave duplicates.
TEST_F(TaskListTest, AFillAskedForDuringAFillStartsTheWalkAfresh) {
  Open("Calculator");
  Open("Clock");
  Open("Notepad");
  Start();
  // The user clicks into the list while a fill runs, and a window opens.
  QTimer::singleShot(0, form.get(), [&] {
    Open("Cardfile");
    Focus(QEvent::FocusIn, Qt::MouseFocusReason);
  });
  Tasks().FillTaskList();
  EXPECT_EQ(Entries(), QStringList({"Cardfile", "Notepad", "Clock", "Calculator"}));
  EXPECT_EQ(List().currentIndex(), -1);
}

TEST_F(TaskListTest, ShowingTheTaskToolbarRefreshesTheCaptions) {
  Open("Calculator");
  Open("Notepad");
  Start();
  List().setCurrentIndex(1);  // no click: the captions still name Notepad
  EXPECT_EQ(Captions(), CaptionsFor("Notepad"));
  form->Button.at(button::kTaskToolbar)->click();
  EXPECT_EQ(form->FrontToolbar(), kTaskToolbar);
  EXPECT_EQ(Captions(), CaptionsFor("Calculator"));
}

TEST_F(TaskListTest, TaskEnableFalseDisablesTheToolbarsControls) {
  // Written before Start(), so that the restriction is there when the strip starts up.
  SimPlatform::WriteFile(sim.IniFileName(), "[Restrictions]\nTaskEnable=0\n");
  Start();
  EXPECT_FALSE(form->Button.at(button::kTaskToolbar)->isEnabled());
  EXPECT_FALSE(Tasks().TaskPopupButton->isEnabled());
  form->Button.at(button::kAccessMenu)->click();
  bool taskControlShown = false;
  // The entry counts as shown when it is both present and visible, so leaving it out and hiding it
  // satisfy the test equally.
  for (const MenuEntry& entry : sim.ui().poppedMenus.back().children)
    taskControlShown = taskControlShown || (entry.name == entry::kTaskControl && entry.visible);
  EXPECT_FALSE(taskControlShown);
}

TEST_F(TaskListTest, TaskManagerEntryStartsTaskmanAndTellsOnceWhenItCannot) {
  struct Case {
    const char* name;
    std::optional<ProgramStart> outcome;
    const char* mapped;  // what Win.ini [programs] names for taskman.exe
    const char* says;    // part of the message, "" when none is shown
  };
  const Case cases[] = {
      {"started", std::nullopt, "", ""},
      {"not found, nothing mapped", ProgramStart::NotFound, "",
       "the [programs] section of Win.ini names none for it."},
      {"not found, the mapped program missing", ProgramStart::NotFound, "lxtask",
       "the program that the [programs] section of Win.ini names for it, \"lxtask\", was not "
       "found."},
      {"cannot run", ProgramStart::CannotRun, "lxtask", "could not be run."},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no recorded outcome. With nullopt nothing is put back, and the
    // simulated start succeeds.
    sim.shell().outcomes.clear();
    if (c.outcome) sim.shell().outcomes["taskman.exe"] = *c.outcome;
    sim.shell().mappedPrograms["taskman.exe"] = c.mapped;
    sim.ui().messages.clear();
    Command(entry::kTaskManager);
    // The attempt is recorded even when the start fails, so the name asked for is checked in each
    // case.
    EXPECT_EQ(sim.shell().startedPrograms.back(), std::vector<std::string>{"taskman.exe"});
    const bool tells = *c.says != '\0';
    ASSERT_EQ(sim.ui().messages.size(), tells ? 1u : 0u);
    if (tells) {
      EXPECT_EQ(sim.ui().messages[0].flags, mb::OK | mb::IconExclamation);
      EXPECT_TRUE(sim.ui().messages[0].text.startsWith("Cannot start the task manager.\n\n"));
      EXPECT_TRUE(sim.ui().messages[0].text.contains(QString::fromUtf8(c.says)))
          << sim.ui().messages[0].text.toStdString();
    }
    EXPECT_FALSE(form->menuForm.IsLoaded());
  }
}

TEST_F(TaskListTest, TaskManagerButtonAsksTheSelectedWindowForTheTaskList) {
  const HWND window = Open("Calculator");
  Start();
  form->Button.at(button::kTaskManager)->click();
  EXPECT_EQ(sim.windows().taskManagerStarted, 1);
  const auto& sent = sim.windows().sentMessages().back();
  EXPECT_EQ(sent.window, window);
  EXPECT_EQ(sent.message, WM_SYSCOMMAND);
  EXPECT_EQ(sent.wParam, SC_TASKLIST);
  EXPECT_TRUE(sim.ui().messages.empty());

  // Makes the simulated task manager fail to start, which has to produce one message box.
  sim.windows().taskManagerStarts = false;
  form->Button.at(button::kTaskManager)->click();
  EXPECT_EQ(sim.ui().messages.size(), 1u);

  // Without a window of the selected title the request goes nowhere, silently.
  sim.windows().DestroyWindow(window);
  // The list still names Calculator, but no window has that title now. The message count stays at
  // 1 although the start is still set to fail, so a missing window is passed over without a word.
  form->Button.at(button::kTaskManager)->click();
  EXPECT_EQ(sim.windows().sentMessages().back().window, 0);
  EXPECT_EQ(sim.ui().messages.size(), 1u);
}

// The title is 5 UTF-16 units long, and a buffer of maxCount units keeps one for the terminator. A
// count of 4 leaves room for 3 units, which would split the surrogate pair, so "ab" is copied; 5
// fits the whole pair and 6 the whole title.
TEST(WindowTextBuffer, CopiesAtMostOneUnitLessThanTheBufferNeverHalfAPair) {
  const QString title = QStringLiteral("ab\U0001F680c");  // a, b, surrogate pair, c
  struct Case {
    int maxCount;
    QString expected;
  };
  const Case cases[] = {
      {0, ""},    {1, ""},      {3, "ab"}, {4, "ab"}, {5, QStringLiteral("ab\U0001F680")},
      {6, title}, {100, title},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxCount);
    // Starts with other text, so that a count of 0 or 1 is seen to empty the buffer rather than
    // leave it alone.
    QString text = QStringLiteral("stale");
    EXPECT_EQ(CopyToBuffer(title, text, c.maxCount), c.expected.size());
    EXPECT_EQ(text, c.expected);
  }
}

// --- starting programs by name ---

class ProgramStartTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works without its
  // directory.
  void SetUp() override { ASSERT_TRUE(root.isValid()); }
  // A file under the root, executable unless told otherwise.
  QString File(const QString& relativePath, const QByteArray& contents = "#!/bin/sh\n",
               bool executable = true) {
    const QString path = root.filePath(relativePath);
    // Creates the missing parent directories, so a test can name a nested file straight away.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closed before it can be run: the contents must be on disk, and Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
  }
  std::string Path(const QString& relativePath) const {
    return root.filePath(relativePath).toStdString();
  }
  // Lies in the directory that Find passes as its third argument, and is not marked executable.
  void WinIni(const QByteArray& contents) { File("desktop/Win.ini", contents, false); }
  std::optional<std::string> Find(const std::string& name, const std::string& searchPath) {
    return FindProgram(name, searchPath, Path("desktop"));
  }

  QTemporaryDir root;
};

TEST_F(ProgramStartTest, FindsOnThePathFirstThenThroughWinIniPrograms) {
  // Both directories hold a calc.exe; the one in bin1 must win, because bin1 comes first on the
  // search path.
  File("bin1/calc.exe");
  File("bin2/calc.exe");
  File("bin2/gedit");
  File("bin1/clipbrd.exe", "#!/bin/sh\n", false);    // not executable
  File("bin1/write");                                // no ".exe" is ever dropped
  // Directories normally carry execute bits as well, so testing the permission alone would take
  // this one for a program.
  QDir().mkpath(root.filePath("bin1/winfile.exe"));  // a directory
  File("tools/editor");
  WinIni("[programs]\nnotepad.exe=" + root.filePath("tools/editor").toUtf8() +
         "\nsysedit.exe=gedit\ncharmap.exe=/nowhere/charmap\nCLIPBRD.EXE=gedit\n");
  const std::string path = Path("bin1") + ":" + Path("bin2");
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"calc.exe", Path("bin1/calc.exe")},
      {"notepad.exe", Path("tools/editor")},
      {"sysedit.exe", Path("bin2/gedit")},  // a bare name in Win.ini, on the path
      {"clipbrd.exe", Path("bin2/gedit")},  // keys compare without case; the file
                                            // on the path was not executable
      {"charmap.exe", std::nullopt},        // mapped to what is not there
      {"write.exe", std::nullopt},
      {"winfile.exe", std::nullopt},
      {"progman.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(c.name, path), c.expected);
  }
  // A path is taken as it is, and only when it names an executable file.
  EXPECT_EQ(Find(Path("tools/editor"), ""), Path("tools/editor"));
  // Win.ini maps this base name to gedit, yet nothing is found: a name given as a path is neither
  // looked up there nor searched for.
  EXPECT_EQ(Find(Path("bin1/clipbrd.exe"), path), std::nullopt);
}

TEST_F(ProgramStartTest, AnEmptyPathEntryIsNotTheWorkingDirectory) {
  File("cwd/calc.exe");
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root.filePath("cwd")));
  // The search path has empty entries at both ends, which shells read as the working directory.
  // That directory holds a calc.exe, so such a reading would find it.
  const auto found = Find("calc.exe", ":" + Path("empty") + "::");
  // Restored before the check, since the working directory belongs to the whole process and this
  // one is deleted along with the fixture.
  QDir::setCurrent(saved);
  EXPECT_EQ(found, std::nullopt);
}

TEST_F(ProgramStartTest, StartsWithTheArgumentsAsTheyAreAndReportsWhatFailed) {
  const QString out = root.filePath("arguments.txt");
  // The script writes its arguments one per line to a ".part" file and renames it when complete,
  // so the loop that waits for the final name cannot read a half-written file.
  File("bin/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.toUtf8() + ".part\" && mv \"" +
                           out.toUtf8() + ".part\" \"" + out.toUtf8() + "\"\n");
  // Marked executable, but with neither a "#!" line nor a binary header, so it is found and then
  // cannot be run.
  File("bin/broken.exe", "not a program at all\n");
  // The first element names the program. A shell would split or expand the others, so getting them
  // back unchanged shows that none came between.
  const std::vector<std::string> arguments = {"recorder", "two words", "a;b", "$HOME", "'q'", "*"};
  EXPECT_EQ(StartProgramFound(arguments, Path("bin"), Path("desktop")), ProgramStart::Started);
  // Started is reported without waiting for the script to end, so the test polls for the output
  // for up to ten seconds.
  QDeadlineTimer deadline(10000);
  while (!QFile::exists(out) && !deadline.hasExpired()) QThread::msleep(10);
  QFile recorded(out);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(recorded.readAll(), "two words\na;b\n$HOME\n'q'\n*\n");

  EXPECT_EQ(StartProgramFound({"broken.exe"}, Path("bin"), Path("desktop")),
            ProgramStart::CannotRun);
  EXPECT_EQ(StartProgramFound({"taskman.exe"}, Path("bin"), Path("desktop")),
            ProgramStart::NotFound);
  // An empty list names no program at all and counts as not found.
  EXPECT_EQ(StartProgramFound({}, Path("bin"), Path("desktop")), ProgramStart::NotFound);
}

}  // namespace
}  // namespace tolvane
