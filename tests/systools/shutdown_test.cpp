// SPDX-License-Identifier: GPL-3.0-or-later
// The Shutdown submenu's commands and the screen saver on the simulated
// desktop: what the user is asked and told, and what the session is asked.
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <ostream>
#include <vector>

#include "mainwindow/command_names.h"
#include "sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace sim {

// Message boxes and requests in failure messages as they read.
void PrintTo(const SimUserInterface::Shown& shown, std::ostream* out) {
  *out << "{\"" << shown.text.toStdString() << "\", 0x" << std::hex << shown.flags << std::dec
       << ", \"" << shown.title.toStdString() << "\"}";
}
// Lets EXPECT_EQ compare whole vectors of message boxes. It stands in Shown's own namespace
// because googletest finds it there by argument-dependent lookup; the text, the flags and the
// title must all agree.
bool operator==(const SimUserInterface::Shown& a, const SimUserInterface::Shown& b) {
  return a.text == b.text && a.flags == b.flags && a.title == b.title;
}
void PrintTo(const SimSession::Request& request, std::ostream* out) {
  *out << "{0x" << std::hex << request.code << std::dec << ", " << request.reserved << ", \""
       << request.program.toStdString() << "\", \"" << request.parameters.toStdString() << "\"}";
}

}  // namespace sim

namespace {

using Shown = sim::SimUserInterface::Shown;
using Request = sim::SimSession::Request;

constexpr int kConfirmFlags = 0x14;
constexpr int kErrorFlags = 0x10;
// An answer that is neither mb::AnswerYes nor mb::AnswerNo. It drives the third branch after a
// question, where kDodgy is told and nothing is requested.
constexpr int kNeitherYesNorNo = 2;

// Builds the whole expected question from its varying part: "restart Windows" gives "Are you sure
// you want to restart Windows?".
Shown AreYouSure(const QString& phrase) {
  return {"Are you sure you want to " + phrase + "?", kConfirmFlags, "Are You Sure?"};
}
// An expected exit request. Fields other than the code keep the values a fresh Request has, so a
// case names just what matters to it.
Request Exit(std::uint32_t code) {
  Request request;
  request.code = code;
  return request;
}
// The counterpart of Exit for running a program: the name alone is set, and the parameters stay as
// a fresh Request has them.
Request Exec(const QString& program) {
  Request request;
  request.program = program;
  return request;
}

const Shown kDodgy{"Dodgy response... Restart your computer manually!", kErrorFlags, "Dodgy!"};

class ShutdownTest : public StripFixture {
 protected:
  // The base fixture has to be set up before the strip can start. A failed ASSERT here keeps the
  // test body from running, so the tests may use form without checking it.
  void SetUp() override {
    StripFixture::SetUp();
    ASSERT_TRUE(StartStrip());
  }
  // Chooses an entry of the Shutdown submenu that "Shut Windows down..." pops up.
  void ChooseFromShutdownMenu(const char* entryName) {
    // The choice is queued before the click, since the menu pops up and is answered while click()
    // runs. When this method returns, the command is finished and its messages and requests can be
    // read.
    sim.ui().menuChoices.push_back(sim::Choose(entryName));
    form->Button.at(button::kShutdown)->click();
  }
  // One strip serves a whole table of cases, so the records of the case before must go, or they
  // would be counted again. Queued answers are not cleared here; the loops assign those
  // themselves.
  void Forget() {
    sim.ui().messages.clear();
    sim.ui().fileDialogs.clear();
    sim.session().exitRequests.clear();
    sim.session().execRequests.clear();
  }
};

// Both restarts ask first: yes requests the exit with the entry's own code, no does nothing, and
// another answer adds the kDodgy box. Shutting down requests code 0 without asking.
TEST_F(ShutdownTest, EachEntryAsksWhatItShouldAndRequestsOnlyOnYes) {
  const struct {
    const char* entry;
    std::vector<int> answers;
    std::vector<Shown> shown;
    std::vector<Request> requests;
  } cases[] = {
      {entry::kRestartWindows, {mb::AnswerYes}, {AreYouSure("restart Windows")}, {Exit(0x42)}},
      {entry::kRestartWindows, {mb::AnswerNo}, {AreYouSure("restart Windows")}, {}},
      {entry::kRestartWindows, {kNeitherYesNorNo}, {AreYouSure("restart Windows"), kDodgy}, {}},
      {entry::kRestartComputer, {mb::AnswerYes}, {AreYouSure("reboot your System")}, {Exit(0x43)}},
      {entry::kRestartComputer, {mb::AnswerNo}, {AreYouSure("reboot your System")}, {}},
      {entry::kRestartComputer, {kNeitherYesNorNo}, {AreYouSure("reboot your System"), kDodgy}, {}},
      {entry::kShutdownWindows, {}, {}, {Exit(0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.entry << " answered " << testing::PrintToString(c.answers));
    Forget();
    // Assigning, not appending, drops an answer that an earlier case may have left unused.
    sim.ui().answers.assign(c.answers.begin(), c.answers.end());
    ChooseFromShutdownMenu(c.entry);
    EXPECT_EQ(sim.ui().messages, c.shown);
    EXPECT_EQ(sim.session().exitRequests, c.requests);
    EXPECT_TRUE(sim.session().execRequests.empty());
    EXPECT_FALSE(form->menuForm.IsLoaded());
  }
}

// Follows the command through its three stages: the file dialog, the question, the session.
// Cancelling and an empty name both end it silently before the question.
TEST_F(ShutdownTest, RunDosProgramRunsTheChosenFileOnlyOnYes) {
  const QString game = QStringLiteral("/home/user/games/Lemmings");
  const Shown cannotRun{"Could not enter DOS or run the program!", kErrorFlags, "Sorry!"};
  const struct {
    const char* what;
    std::optional<QString> chosen;
    std::vector<int> answers;
    SessionOutcome::Kind outcome;
    std::vector<Shown> shown;
    std::vector<Request> requests;
  } cases[] = {
      {"cancelled", std::nullopt, {}, SessionOutcome::Kind::Asked, {}, {}},
      {"no name", QString(), {}, SessionOutcome::Kind::Asked, {}, {}},
      {"No",
       game,
       {mb::AnswerNo},
       SessionOutcome::Kind::Asked,
       {AreYouSure("run '" + game + "'")},
       {}},
      {"neither",
       game,
       {kNeitherYesNorNo},
       SessionOutcome::Kind::Asked,
       {AreYouSure("run '" + game + "'"), kDodgy},
       {}},
      {"Yes",
       game,
       {mb::AnswerYes},
       SessionOutcome::Kind::Asked,
       {AreYouSure("run '" + game + "'")},
       {Exec(game)}},
      {"Yes, cannot run",
       game,
       {mb::AnswerYes},
       SessionOutcome::Kind::CannotRun,
       {AreYouSure("run '" + game + "'"), cannotRun},
       {Exec(game)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Forget();
    // A missing value stands for a cancelled dialog, an empty string for one closed without a
    // name.
    sim.ui().fileDialogAnswers = {c.chosen};
    sim.ui().answers.assign(c.answers.begin(), c.answers.end());
    sim.session().outcome = {c.outcome, {}, {}};
    ChooseFromShutdownMenu(entry::kRunDosProgram);
    // An ASSERT, because the lines below index the first dialog.
    ASSERT_EQ(sim.ui().fileDialogs.size(), 1u);
    EXPECT_EQ(sim.ui().fileDialogs[0].defaultExtension, ".EXE");
    EXPECT_EQ(sim.ui().fileDialogs[0].title, "Run DOS Program...");
    EXPECT_EQ(sim.ui().fileDialogs[0].filter,
              "Executables (*.exe)|*.exe|Commands (*.com)|*.com|Batch Files (*.bat)|*.bat");
    EXPECT_EQ(sim.ui().messages, c.shown);
    // With CannotRun the request is still recorded: the session was asked and refused, and the
    // second message box follows from that outcome.
    EXPECT_EQ(sim.session().execRequests, c.requests);
    EXPECT_TRUE(sim.session().exitRequests.empty());
    EXPECT_FALSE(form->menuForm.IsLoaded());
  }
}

// Where the session cannot do what was asked, the user reads what and why.
TEST_F(ShutdownTest, ARequestTheSessionCannotCarryOutIsTold) {
  // The two strings are the pieces of the message expected below: the action is put after "Tolvane
  // could not ", and the reason follows a blank line.
  sim.session().outcome = {SessionOutcome::Kind::Unavailable, "shut the computer down",
                           "Nothing here can."};
  ChooseFromShutdownMenu(entry::kShutdownWindows);
  EXPECT_EQ(sim.ui().messages,
            (std::vector<Shown>{{"Tolvane could not shut the computer down.\n\nNothing here can.",
                                 kErrorFlags, ""}}));
  EXPECT_EQ(sim.session().exitRequests, std::vector<Request>{Exit(0)});
}

TEST_F(ShutdownTest, TheScreenSaverButtonAndEntryStartTheScreenSaver) {
  // The button brings the current toolbar to the front afterwards.
  form->CurrentToolbar = kTaskToolbar;
  // Makes sure that another toolbar is in front, so that the check after the click can tell a real
  // change from no change.
  ASSERT_NE(form->FrontToolbar(), kTaskToolbar);
  form->Button.at(button::kScreenSaver)->click();
  EXPECT_EQ(sim.session().screenSaverActivations, 1);
  EXPECT_EQ(form->FrontToolbar(), kTaskToolbar);

  sim.ui().menuChoices.push_back(sim::Choose(entry::kScreenSaver));
  form->Button.at(button::kAccessMenu)->click();
  EXPECT_EQ(sim.session().screenSaverActivations, 2);
  // Choosing this entry leaves the menu form loaded, unlike the Shutdown entries tested above.
  EXPECT_TRUE(form->menuForm.IsLoaded());
  EXPECT_TRUE(sim.ui().messages.empty());
}

}  // namespace
}  // namespace tolvane
