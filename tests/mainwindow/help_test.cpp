// SPDX-License-Identifier: GPL-3.0-or-later
// The help button and the help step of the exit, on the simulated desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/command_names.h"
#include "sim_platform.h"
#include "strip_fixture.h"
#include "systools/confirm.h"
#include "test_strip_host.h"

namespace tolvane {
namespace {

using sim::SimPlatform;

// Presses the strip's buttons against a simulated help engine that records its calls, then checks
// which file and command number reached it. SetUp names the help file before a test calls
// StartStrip, since the form's HelpFileName is expected to hold that path once the strip is up.
// The last test does without the form: it runs ConfirmExit on a TestStripHost and notes the host's
// state from inside the help call, so the order of the exit's steps is checked as well as their
// outcome.
class HelpTest : public StripFixture {
 protected:
  void SetUp() override {
    StripFixture::SetUp();
    sim.help().applicationHelpFile = "/opt/tolvane/share/tolvane/help/tolvane.qch";
  }
  const std::vector<sim::SimHelpEngine::Call>& Calls() { return sim.help().calls; }
};

TEST_F(HelpTest, TheHelpButtonOpensTheKeywordSearchOfTheProgramsHelpFile) {
  ASSERT_TRUE(StartStrip());
  EXPECT_EQ(form->HelpFileName, "/opt/tolvane/share/tolvane/help/tolvane.qch");
  // The toolbar in front is brought forward again after the help opened,
  // which starts the caption clock that is stopped here.
  sim.help().onCall = [&] { form->CaptionTimer.stop(); };
  form->Button.at(button::kHelp)->click();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].helpFile, form->HelpFileName);
  EXPECT_EQ(Calls()[0].command, 261u);
  EXPECT_EQ(Calls()[0].key, QString());
  // The hook stopped the clock during the help call, so an active timer here can only have been
  // started after that call.
  EXPECT_TRUE(form->CaptionTimer.isActive());
  EXPECT_TRUE(sim.ui().messages.empty());
}

TEST_F(HelpTest, AHelpFileThatCannotBeOpenedIsNamedAndTheStripGoesOn) {
  sim.help().opens = false;
  ASSERT_TRUE(StartStrip());
  form->Button.at(button::kHelp)->click();
  ASSERT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.ui().messages[0].text,
            "Cannot open the help file \"/opt/tolvane/share/tolvane/help/tolvane.qch\".");
  EXPECT_EQ(sim.ui().messages[0].title, "Tolvane Help");
  EXPECT_EQ(sim.shell().terminations, 0);
}

TEST_F(HelpTest, ExitAnsweredYesClosesTheHelpOfTheProgramsHelpFile) {
  ASSERT_TRUE(StartStrip());
  // Queued before the click, because click() returns only after the handler has run and asked its
  // question.
  sim.ui().answers.push_back(mb::AnswerYes);
  form->Button.at(button::kExit)->click();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].helpFile, "/opt/tolvane/share/tolvane/help/tolvane.qch");
  EXPECT_EQ(Calls()[0].command, 2u);
  EXPECT_EQ(sim.shell().terminations, 1);
}

// What the exit had done when the help was told to quit.
struct ExitStepsSoFar {
  int settingsSaved, restoredCaptions, unloadedTips;
  bool ending;
  bool operator==(const ExitStepsSoFar&) const = default;
};

TEST(ConfirmExitHelp, YesClosesTheHelpAfterTheTipAndBeforeTheEndNoLeavesIt) {
  const struct {
    int answer;
    std::vector<ExitStepsSoFar> atHelpCalls;
    std::int16_t result;
  } cases[] = {
      {mb::AnswerYes, {{1, 1, 1, false}}, 0},
      {mb::AnswerNo, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    SimPlatform sim;
    TestStripHost host(sim);
    host.helpFile = "/usr/share/tolvane/help/tolvane.qch";
    std::vector<ExitStepsSoFar> atHelpCalls;
    // The values are copied at the moment of the call. Read after ConfirmExit returned, ending
    // would already be true for Yes and would tell nothing about the order.
    sim.help().onCall = [&] {
      atHelpCalls.push_back(
          {host.settingsSaved, host.restoredCaptions, host.unloadedTips, host.ending});
    };
    sim.ui().answers.push_back(c.answer);
    EXPECT_EQ(ConfirmExit(host), c.result);
    EXPECT_EQ(atHelpCalls, c.atHelpCalls);
    for (const auto& call : sim.help().calls) {
      EXPECT_EQ(call.helpFile, host.helpFile);
      EXPECT_EQ(call.command, 2u);
    }
    EXPECT_EQ(host.ending, c.result == 0);
  }
}

}  // namespace
}  // namespace tolvane
