// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher buttons and Run Program on the simulated desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/command_names.h"
#include "mainwindow/run_program.h"
#include "mainwindow/sys_form.h"
#include "sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::Choose;

// Drives the launcher buttons and RunProgram on a strip whose shell, dialogs, help and windows are
// simulated, and compares what they recorded with tables of expectations. Effects turns the
// records into short lines and then resets them, so each call reports only what came after the one
// before; the button table relies on this to tell its rows apart. The RunProgram tests read the
// records directly and clear them before each case. Answers to dialogs, questions and menus must
// be queued before the click or call that uses them, as everything runs to its end within it.
class LauncherTest : public StripFixture {
 protected:
  // What the simulated desktop was asked since the last call, and the
  // windows that came up, one line each.
  std::vector<std::string> Effects() {
    // The lines are grouped by kind, not by time: programs first, then menus, forms, boxes,
    // dialogs, help, screen saver, messages and windows. A row that expects several effects has to
    // list them in this order.
    std::vector<std::string> effects;
    // The parent of the Windows directory, with its slash. If that directory is /tmp/a/WINDOWS,
    // the root is /tmp/a/ and /tmp/a/WINDOWS/Win.ini is reported as WINDOWS/Win.ini, so the
    // expected lines don't depend on where the test's files lie.
    const std::string root =
        sim.system().windowsDirectory.substr(0, sim.system().windowsDirectory.rfind('/') + 1);
    for (const auto& arguments : sim.shell().startedPrograms) {
      std::string line = "start";
      for (std::string argument : arguments) {
        if (argument.starts_with(root)) argument.erase(0, root.size());
        line += ' ' + argument;
      }
      effects.push_back(line);
    }
    for (const auto& menu : sim.ui().poppedMenus)
      effects.push_back("popup " + menu.name.toStdString());
    for (const QString& form : sim.ui().modalForms)
      effects.push_back("modal " + form.toStdString());
    for (const auto& box : sim.ui().messages) effects.push_back("box " + box.title.toStdString());
    for (const auto& dialog : sim.ui().fileDialogs)
      effects.push_back("open dialog " + dialog.title.toStdString());
    for (const auto& call : sim.help().calls)
      effects.push_back("help " + std::to_string(call.command));
    // Activations are a running total that is not reset here, so one line is added for each step
    // above the total seen last time.
    for (int i = screenSaversBefore_; i < sim.session().screenSaverActivations; ++i)
      effects.push_back("screen saver");
    screenSaversBefore_ = sim.session().screenSaverActivations;
    // The message log is left whole as well; sentBefore_ marks where the unreported part begins.
    const auto& sent = sim.windows().sentMessages();
    for (std::size_t i = sentBefore_; i < sent.size(); ++i)
      effects.push_back(QStringLiteral("send 0x%1 0x%2")
                            .arg(sent[i].message, 0, 16)
                            .arg(sent[i].wParam, 0, 16)
                            .toStdString());
    sentBefore_ = sent.size();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && !shownBefore_.contains(window))
        effects.push_back("window " + window->objectName().toStdString());
    // Built anew instead of added to, so that a window closed by now drops out and is reported
    // again if it comes back. The pointers kept here are only compared, never followed, so one
    // whose widget has been deleted does no harm.
    shownBefore_.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible()) shownBefore_.insert(window);
    sim.shell().startedPrograms.clear();
    sim.ui().poppedMenus.clear();
    sim.ui().modalForms.clear();
    sim.ui().messages.clear();
    sim.ui().fileDialogs.clear();
    sim.help().calls.clear();
    return effects;
  }

 private:
  std::size_t sentBefore_ = 0;
  int screenSaversBefore_ = 0;
  std::set<QWidget*> shownBefore_;
};

TEST_F(LauncherTest, EveryButtonIndexDoesWhatItsRowSays) {
  sim.windows().OpenWindow(QStringLiteral("Untitled - Notepad"));
  TolvaneIni("[Settings]\nToolbar=2\n");
  ASSERT_TRUE(StartStrip());
  constexpr bool kShowsToolbar = true;
  struct Row {
    int index;
    std::vector<std::string> effects;
    std::int16_t current;  // the toolbar current afterwards
    bool showsToolbar;     // and brought to the front
  };
  // Each click starts on the Time toolbar, with the Info toolbar raised over it.
  std::vector<Row> rows = {
      {0, {"start calc.exe"}, kTimeToolbar, kShowsToolbar},
      {2, {"popup UtilBtn(17)"}, kTimeToolbar, kShowsToolbar},
      {4, {}, kTimeToolbar, kShowsToolbar},
      {6, {"start progman.exe"}, kTimeToolbar, kShowsToolbar},
      {8, {}, kTimeToolbar, kShowsToolbar},
      {10, {"send 0x112 0xf130"}, kTimeToolbar, kShowsToolbar},
      {12, {}, kCDToolbar, kShowsToolbar},
      {14, {"start charmap.exe"}, kTimeToolbar, kShowsToolbar},
      {16, {}, kTimeToolbar, kShowsToolbar},
      {18, {"start winfile.exe"}, kTimeToolbar, kShowsToolbar},
      {20,
       {"start sysedit.exe WINDOWS/System.ini WINDOWS/Win.ini TOLVANE/Tolvane.Ini"},
       kTimeToolbar,
       kShowsToolbar},
      {22, {"window ID"}, kTimeToolbar, kShowsToolbar},
      {24, {"start clipbrd.exe"}, kTimeToolbar, kShowsToolbar},
      {26, {"open dialog Run Program..."}, kTimeToolbar, !kShowsToolbar},
      {28, {"help 261"}, kTimeToolbar, kShowsToolbar},
      {30, {"screen saver"}, kTimeToolbar, kShowsToolbar},
      {32, {}, kSystemToolbar, kShowsToolbar},
      {34, {"start write.exe"}, kTimeToolbar, kShowsToolbar},
      {36, {"window SysInfo"}, kTimeToolbar, kShowsToolbar},
      {38, {"popup UtilBtn(16)"}, kTimeToolbar, kShowsToolbar},
      {40, {}, kMediaToolbar, kShowsToolbar},
      {42, {}, kTimeToolbar, kShowsToolbar},
      {44, {"modal TimeFrame"}, kTimeToolbar, kShowsToolbar},
      {46, {"box Exit Tolvane?"}, kTimeToolbar, kShowsToolbar},  // answered neither Yes nor No
      {48, {"popup winmenu"}, kTimeToolbar, kShowsToolbar},
      {50, {"start notepad.exe"}, kTimeToolbar, kShowsToolbar},
      {52, {}, kTimeToolbar, kShowsToolbar},
      {54, {"popup menWin"}, kTimeToolbar, kShowsToolbar},
      {56, {}, kTimeToolbar, kShowsToolbar},
      {58, {}, kTaskToolbar, kShowsToolbar},
  };
  // No Button has an odd index: the handler does nothing but bring the toolbar to the front.
  for (int index = 1; index < 59; index += 2)
    rows.push_back({index, {}, kTimeToolbar, kShowsToolbar});
  // 30 rows for the even indexes 0 to 58 and 29 for the odd ones 1 to 57, so a row left out of the
  // table is noticed.
  ASSERT_EQ(rows.size(), 59u);
  // Discards what the start itself did, such as showing the strip's window, which would otherwise
  // be counted to the first row.
  Effects();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    form->ShowToolbar(kTimeToolbar);
    // With the Info toolbar on top, a handler that does not bring the current toolbar forward
    // leaves kInfoToolbar in front. That is what the Run Program row, 26, expects.
    form->Container(kInfoToolbar).raise();
    if (form->Button.contains(row.index)) {
      // click() does nothing on a disabled button, so a failure is reported here as such and not
      // as a missing effect. Indexes without a button go straight to the handler.
      ASSERT_TRUE(form->Button.at(row.index)->isEnabled());
      form->Button.at(row.index)->click();
    } else {
      form->ButtonClick(row.index);
    }
    EXPECT_EQ(Effects(), row.effects);
    EXPECT_EQ(form->CurrentToolbar, row.current);
    EXPECT_EQ(form->FrontToolbar(), row.showsToolbar ? int{row.current} : int{kInfoToolbar});
  }
  EXPECT_EQ(sim.shell().terminations, 0);
}

struct RunCase {
  const char* name;
  std::optional<QString> chosen;  // nothing: the dialog is cancelled
  std::deque<int> answers;
  ProgramStart outcome;
  std::vector<QString> boxes;  // the texts shown, in order
  bool startAsked;             // of the shell, with the path alone
};

TEST_F(LauncherTest, RunProgramStartsTheChosenPathAloneOnceConfirmed) {
  ASSERT_TRUE(StartStrip());
  // The spaces, the apostrophe and the part that looks like an option must all arrive within one
  // argument.
  const QString odd = QStringLiteral("/home/me/My Programs/it's -v");
  // The cases share one form and run in this order; the cancel has to follow a run, or there would
  // be no last file for the dialog to know.
  const RunCase cases[] = {
      {"Yes",
       QStringLiteral("/x/y"),
       {mb::AnswerYes},
       ProgramStart::Started,
       {"Are you sure you want to run '/x/y'?"},
       true},
      // The dialog still knows the last file; a cancel ends the command all the same.
      {"cancelled after a run", std::nullopt, {}, ProgramStart::Started, {}, false},
      {"an empty name", QString(), {}, ProgramStart::Started, {}, false},
      {"No",
       QStringLiteral("/x/y"),
       {mb::AnswerNo},
       ProgramStart::Started,
       {"Are you sure you want to run '/x/y'?"},
       false},
      {"neither",
       QStringLiteral("/x/y"),
       {mb::AnswerOK},
       ProgramStart::Started,
       {"Are you sure you want to run '/x/y'?",
        "Dodgy response... Restart your computer manually!"},
       false},
      {"a path a shell would split",
       odd,
       {mb::AnswerYes},
       ProgramStart::Started,
       {"Are you sure you want to run '" + odd + "'?"},
       true},
      {"a file that cannot start",
       QStringLiteral("/x/notes.txt"),
       {mb::AnswerYes},
       ProgramStart::NotFound,
       {"Are you sure you want to run '/x/notes.txt'?"},
       true},
      {"a program that cannot run",
       QStringLiteral("/x/broken"),
       {mb::AnswerYes},
       ProgramStart::CannotRun,
       {"Are you sure you want to run '/x/broken'?"},
       true},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ui().fileDialogs.clear();
    sim.ui().messages.clear();
    sim.shell().startedPrograms.clear();
    sim.ui().fileDialogAnswers = {c.chosen};
    sim.ui().answers = c.answers;
    // The outcomes are kept by path and not cleared between cases, so each case that chooses a
    // path sets its outcome again. A cancelled case has no path to set.
    if (c.chosen) sim.shell().outcomes[c.chosen->toStdString()] = c.outcome;
    RunProgram(*form);

    ASSERT_EQ(sim.ui().fileDialogs.size(), 1u);
    EXPECT_EQ(sim.ui().fileDialogs[0].defaultExtension, ".EXE");
    EXPECT_EQ(sim.ui().fileDialogs[0].title, "Run Program...");
    EXPECT_EQ(sim.ui().fileDialogs[0].filter, "Executables (*.exe)|*.exe|Commands (*.com)|*.com");
    std::vector<QString> boxes;
    for (const auto& box : sim.ui().messages) boxes.push_back(box.text);
    // For NotFound and CannotRun the question is the only text expected, so RunProgram must not
    // add a box of its own when a start fails.
    EXPECT_EQ(boxes, c.boxes);
    if (!sim.ui().messages.empty()) {
      EXPECT_EQ(sim.ui().messages[0].title, "Are You Sure?");
      EXPECT_EQ(sim.ui().messages[0].flags, mb::YesNo | mb::IconStop);
    }
    if (c.startAsked) {
      ASSERT_EQ(sim.shell().startedPrograms.size(), 1u);
      EXPECT_EQ(sim.shell().startedPrograms[0], std::vector<std::string>{c.chosen->toStdString()});
    } else {
      EXPECT_TRUE(sim.shell().startedPrograms.empty());
    }
    // An answer still queued means that fewer questions came up than the case prepared for.
    EXPECT_TRUE(sim.ui().answers.empty()) << "a question was not asked";
  }
}

TEST_F(LauncherTest, RunProgramIsReachedFromBothToolbarsAndTheAccessories) {
  TolvaneIni("[Settings]\nToolbar=1\n");
  ASSERT_TRUE(StartStrip());
  const struct {
    const char* way;
    std::function<void()> click;
  } ways[] = {
      {"Task Manager toolbar", [&] { form->Button.at(button::kRunProgram)->click(); }},
      {"Info toolbar", [&] { form->infoToolbar->RunProg->click(); }},
      {"Accessories",
       [&] {
         // The choice is queued first, because the menu pops up during the click below and takes
         // its answer then.
         sim.ui().menuChoices.push_back(Choose(entry::kRunProgram));
         form->Button.at(button::kAccessMenu)->click();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    sim.ui().fileDialogs.clear();
    sim.shell().startedPrograms.clear();
    // Assigned, not appended, so an answer left over from one way cannot serve the next.
    sim.ui().fileDialogAnswers = {QStringLiteral("/usr/bin/xterm")};
    sim.ui().answers = {mb::AnswerYes};
    way.click();
    ASSERT_EQ(sim.ui().fileDialogs.size(), 1u);
    EXPECT_EQ(sim.ui().fileDialogs[0].title, "Run Program...");
    EXPECT_EQ(sim.shell().startedPrograms,
              std::vector<std::vector<std::string>>{{"/usr/bin/xterm"}});
  }
  // The Accessories entry leaves the menu form loaded.
  EXPECT_TRUE(form->menuForm.IsLoaded());
}

}  // namespace
}  // namespace tolvane
