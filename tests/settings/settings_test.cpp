// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>

#include "controls/twips.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "settings/setup_select.h"
#include "sim_platform.h"
#include "test_strip_host.h"

namespace tolvane {
namespace {

using sim::SimPlatform;

// A key pressed where the focus is; what the widget leaves goes to its form.
void Press(QWidget& focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Focus goes to the widget first, then the event is delivered synchronously. sendEvent doesn't
  // take ownership, so the event can live on the stack.
  focus.setFocus();
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&focus, &press);
}

class IniFileTest : public testing::Test {
 protected:
  SimPlatform sim;
  IniFile ini{*sim.platform().profile, *sim.platform().ui};
  // Taken from sim, so it has to be declared after it.
  std::string file = sim.IniFileName();

  void Write(const std::string& contents) { SimPlatform::WriteFile(file, contents); }
};

// The default counts only when the key is missing. A key that is present but empty or holds an
// unknown word reads as False even when the default is True, as Empty, Two and Maybe show. Case
// and trailing blanks in the value don't matter: "On " is True.
TEST_F(IniFileTest, BooleanWordsAndDefaults) {
  Write(
      "[S]\nYes=yes\nOn=On \nMinusOne=-1\nT=t\nTwo=2\nEnabled=enabled\nEmpty=\n"
      "No=no\nOffBlank=OFF \nZero=0\nMaybe=maybe\nY=y\n");
  ini.IniRegister("S", file);
  struct Case {
    const char* key;
    bool defaultValue;
    bool expected;
  };
  const Case cases[] = {
      {"Yes", false, true},      {"On", false, true},       {"MinusOne", false, true},
      {"T", false, true},        {"Y", false, true},        {"Two", true, false},
      {"Enabled", true, false},  {"Empty", true, false},    {"No", true, false},
      {"OffBlank", true, false}, {"Zero", true, false},     {"Maybe", true, false},
      {"Missing", true, true},   {"Missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.IniGetBool(c.key, c.defaultValue), c.expected);
  }
}

// Section and key names match without regard to case, so "s" finds [S] and "NAME" finds Name,
// while privateSection gives back the name as registered, less its blanks. An empty value is a
// value: Empty returns "" and not the fallback.
TEST_F(IniFileTest, StringsIntsAndWrites) {
  Write("[S]\nEmpty=\nName=Value\nNumber=-7\n");
  ini.IniRegister("s  ", file + "  ");  // trailing blanks are not part of the names
  EXPECT_EQ(ini.privateSection(), "s");
  EXPECT_EQ(ini.IniGetString("Empty", "fallback"), "");
  EXPECT_EQ(ini.IniGetString("NAME", ""), "Value");
  EXPECT_EQ(ini.IniGetString("Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.IniGetInt("Number", 3), -7);
  EXPECT_EQ(ini.IniGetInt("Missing", 3), 3);

  // The put calls return nonzero on success, and 0 when nothing is registered.
  EXPECT_NE(ini.IniPutInt("Toolbar", -12), 0);
  EXPECT_NE(ini.IniPutBool("Flag", true), 0);
  EXPECT_NE(ini.IniPutString("Name", "Other"), 0);
  const std::string written = SimPlatform::ReadFile(file);
  EXPECT_NE(written.find("Toolbar=-12\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Flag=True\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Name=Other\n"), std::string::npos) << written;
}

TEST_F(IniFileTest, KeyListAndSectionTable) {
  Write("[Keys]\nOne=1\nTwo=2\n[Bare]\n");
  ini.IniRegister("Keys", file);
  // The length is passed because the list contains NULs. Each key ends with one and another closes
  // the list: 3+1 for One, 3+1 for Two, plus 1 makes 9.
  EXPECT_EQ(ini.IniGetKeyList(), std::string("One\0Two\0\0", 9));
  SectionTable table;
  ASSERT_EQ(ini.IniGetSection(table), 2);
  EXPECT_EQ(table.keys, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(table.values, (std::vector<std::string>{"1", "2"}));

  ini.IniRegister("Bare", file);
  EXPECT_EQ(ini.IniGetKeyList(), std::string(1, '\0'));
  // Filled beforehand to show that a section without entries returns 0 and leaves the caller's
  // table as it was, instead of clearing it.
  SectionTable untouched{{"kept"}, {"as passed"}};
  EXPECT_EQ(ini.IniGetSection(untouched), 0);
  EXPECT_EQ(untouched.keys, std::vector<std::string>{"kept"});
}

// A header counts when its bracket opens the line and nothing but blanks and a comment follows.
// That leaves A, C and F: [B] is indented, [D] has text behind it and [E] is inside a comment.
// Three names of one letter with their NULs and the closing NUL make 7 bytes.
TEST_F(IniFileTest, SectionListRecognisesOnlyWholeHeaders) {
  Write("[A]\n  [B]\n[C] ;comment\n[D]x\n;[E]\n[F]\n");
  ini.IniRegister("c", file);
  EXPECT_EQ(ini.IniSectionList(), std::string("A\0C\0F\0\0", 7));
  EXPECT_TRUE(ini.IniSectionExists());
  ini.IniRegister("B", file);
  EXPECT_FALSE(ini.IniSectionExists());
  ini.IniRegister("A", sim.system().windowsDirectory + "/Absent.ini");
  // A missing file gives two NULs, whereas the key list of an empty section is a single one.
  EXPECT_EQ(ini.IniSectionList(), std::string(2, '\0'));
  EXPECT_FALSE(ini.IniSectionExists());
}

// The function has two results. It returns the text without comment and trailing blanks, and it
// also cuts the comment from the caller's string, leaving the blanks before it. A line that is all
// comment returns "" but stays whole in the caller's string.
TEST(StripIniComment, CutsCommentKeepsCallerBlanks) {
  std::string line = "Key=Value   ;comment";
  EXPECT_EQ(StripIniComment(line), "Key=Value");
  EXPECT_EQ(line, "Key=Value   ");
  std::string comment = ";whole line";
  EXPECT_EQ(StripIniComment(comment), "");
  EXPECT_EQ(comment, ";whole line");
}

// Without IniRegister each call tried here shows one message and returns the empty value of its
// type. The caller's default is not used: IniGetBool gives false although true was passed.
TEST_F(IniFileTest, UnregisteredOperationsReportOnceAndReturnEmpty) {
  auto& ui = sim.ui();
  const auto expectOneMessage = [&ui](const char* what) {
    SCOPED_TRACE(what);
    // ASSERT leaves only this lambda, but that is enough to keep messages[0] from being read when
    // the list is empty.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "[Section] and FileName Not Registered in Private.Ini!");
    EXPECT_EQ(ui.messages[0].title, "IniFile Logic Error");
    EXPECT_EQ(ui.messages[0].flags, 0x10);
    // Emptied so that the next call is again expected to leave exactly one message.
    ui.messages.clear();
  };
  EXPECT_EQ(ini.IniGetString("K", "default"), "");
  expectOneMessage("IniGetString");
  EXPECT_FALSE(ini.IniGetBool("K", true));
  expectOneMessage("IniGetBool");
  EXPECT_EQ(ini.IniPutBool("K", true), 0);
  expectOneMessage("IniPutBool");
  EXPECT_FALSE(ini.IniSectionExists());
  expectOneMessage("IniSectionExists");
  SectionTable table{{"kept"}, {"v"}};
  EXPECT_EQ(ini.IniGetSection(table), 0);
  EXPECT_EQ(table.keys, std::vector<std::string>{"kept"});
  expectOneMessage("IniGetSection");
  // The rejected IniPutBool must not have put anything in the file either.
  EXPECT_FALSE(SimPlatform::ReadFile(file).size());
}

// This lookup takes its section as an argument and needs no IniRegister. A missing key is answered
// with a fixed text, spelled as below, and without a message.
TEST_F(IniFileTest, SystemIniValue) {
  SimPlatform::WriteFile(sim.SystemIniName(), "[boot.description]\ndisplay.drv=VGA\n");
  EXPECT_EQ(ini.SystemIniValue("boot.description", "display.drv"), "VGA");
  EXPECT_EQ(ini.SystemIniValue("boot.description", "mouse.drv"), "Unknown or Non-existant");
  EXPECT_TRUE(sim.ui().messages.empty());
}

// --- application settings ---

class SettingsTest : public testing::Test {
 protected:
  SimPlatform sim;
  IniFile ini{*sim.platform().profile, *sim.platform().ui};
  AppSettings settings;

  // With a CD driver present neither media toolbar is switched off by the system, so tests that
  // don't care about drivers see every toolbar enabled. Tests that do care overwrite the file.
  void SetUp() override { SystemIni("[mci]\nCDAudio=cdda\n"); }
  void SystemIni(const std::string& contents) {
    SimPlatform::WriteFile(sim.SystemIniName(), contents);
  }
  // Loads into the settings as they stand. A test that loads more than once has to reset them
  // itself.
  bool Load() { return settings.LoadSettings(ini, sim.system(), sim.ui(), sim.IniFileName()); }
};

TEST_F(SettingsTest, MissingFileGivesDefaults) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.SaveSettingsOnExit, kTrue);
  EXPECT_EQ(settings.SavePos, kTrue);
  EXPECT_EQ(settings.OnTop, kTrue);
  EXPECT_EQ(settings.ToolTips, kTrue);
  EXPECT_EQ(settings.LeftAlign, kFalse);
  EXPECT_EQ(settings.AlarmSave, kTrue);
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    EXPECT_EQ(settings.restrictions.ToolbarEnabled(toolbar), kTrue) << toolbar;
  EXPECT_TRUE(settings.alarms.Alarm1.empty());
  EXPECT_TRUE(sim.ui().messages.empty());
}

// The drivers set the upper limit and the settings file can only lower it. Without an [mci]
// section both are off, even with MediaEnable=True. With the section but no CDAudio value only the
// CD player is off. With the driver present, "no" and "off" in the settings file still disable
// both.
TEST_F(SettingsTest, DesktopDriversDecideMediaAndCD) {
  struct Case {
    const char* systemIni;
    const char* tolvaneIni;
    Flag cd;
    Flag media;
  };
  const Case cases[] = {
      {"[boot]\n", "[Restrictions]\nMediaEnable=True\n", kFalse, kFalse},
      {"[MCI]\nWaveAudio=x\n", "", kFalse, kTrue},
      {"[mci]\nCDAudio=\n", "[Restrictions]\nCDPlEnable=True\n", kFalse, kTrue},
      {"[mci]\nCDAudio=cdda\n", "[Restrictions]\nCDPlEnable=no\nMediaEnable=off\n", kFalse, kFalse},
      {"[mci]\ncdaudio=cdda\n", "", kTrue, kTrue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemIni);
    SystemIni(c.systemIni);
    SimPlatform::WriteFile(sim.IniFileName(), c.tolvaneIni);
    settings = AppSettings{};
    ASSERT_TRUE(Load());
    EXPECT_EQ(settings.restrictions.CDPlEnable, c.cd);
    EXPECT_EQ(settings.restrictions.MediaEnable, c.media);
  }
}

// Alarm1 has a message but no time, so the message is dropped on load. Alarm2 has both and keeps
// them.
TEST_F(SettingsTest, AlarmWithoutTimeLosesItsMessage) {
  SimPlatform::WriteFile(sim.IniFileName(),
                         "[Alarms]\nAlarm1=\nMessage1=orphan\nAlarm2=7:30 pm\nMessage2=tea\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.alarms.Message1, "");
  EXPECT_EQ(settings.alarms.Alarm2, "7:30 pm");
  EXPECT_EQ(settings.alarms.Message2, "tea");
}

// Only when all six toolbars are off does loading fail. The six values are also six different
// spellings of False, and the file must come out byte for byte as it went in.
TEST_F(SettingsTest, EverythingRestrictedEndsWithMessageAndWritesNothing) {
  const std::string contents =
      "[Restrictions]\r\nMainEnable=False\r\nTaskEnable=0\r\nTimeEnable=no\r\n"
      "InfoEnable=off\r\nCDPlEnable=n\r\nMediaEnable=f\r\n";
  SimPlatform::WriteFile(sim.IniFileName(), contents);
  EXPECT_FALSE(Load());
  ASSERT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.ui().messages[0].text, "Tolvane is completely Disabled!");
  EXPECT_EQ(sim.ui().messages[0].title, "Tolvane");
  EXPECT_EQ(sim.ui().messages[0].flags, 0x10);
  EXPECT_EQ(SimPlatform::ReadFile(sim.IniFileName()), contents);
}

TEST_F(SettingsTest, SaveWritesWhatTheOptionsAllow) {
  // OnTop, Toolbar and CaptionTimerEnable hold values other than those being saved, so the text
  // afterwards tells which keys were written and which were left alone.
  const std::string before =
      "; administrator's note\n[Settings]\nOnTop=False\nToolbar=5\n[Restrictions]\n"
      "CaptionTimerEnable=False\nMainEnable=True\n";
  struct Case {
    const char* name;
    Flag saveOnExit, savePos, alarmSave;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // With saving on exit off, only that flag and the alarms are written. With SavePos off, OnTop
  // and Toolbar keep their old values, but CaptionTimerEnable is still written. With AlarmSave
  // off, the alarm keys are written empty, which erases stored times; the newline in "Alarm1=\n"
  // makes sure nothing follows the sign.
  const Case cases[] = {
      {"everything",
       kTrue,
       kTrue,
       kTrue,
       {"Alarm1=7:30 pm", "Message1=tea", "SaveSettingsOnExit=True", "SavePos=True",
        "ToolTips=True", "AlarmSave=True", "LeftAlign=False", "OnTop=True", "Toolbar=2",
        "CaptionTimerEnable=True", "; administrator's note", "MainEnable=True"},
       {"OnTop=False"}},
      {"no save on exit",
       kFalse,
       kTrue,
       kTrue,
       {"Alarm1=7:30 pm", "SaveSettingsOnExit=False", "OnTop=False", "Toolbar=5",
        "CaptionTimerEnable=False"},
       {"SavePos=", "ToolTips=", "AlarmSave=", "LeftAlign="}},
      {"no position",
       kTrue,
       kFalse,
       kTrue,
       {"SavePos=False", "OnTop=False", "Toolbar=5", "CaptionTimerEnable=True"},
       {"Toolbar=2"}},
      {"no alarms",
       kTrue,
       kTrue,
       kFalse,
       {"Alarm1=\n", "Message1=\n", "Alarm2=\n", "Message2=\n", "AlarmSave=False"},
       {"7:30", "tea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlatform::WriteFile(sim.IniFileName(), before);
    // Clears the flags and alarms of the previous case.
    settings = AppSettings{};
    settings.SaveSettingsOnExit = c.saveOnExit;
    settings.SavePos = c.savePos;
    settings.AlarmSave = c.alarmSave;
    settings.alarms.Alarm1 = "7:30 pm";
    settings.alarms.Message1 = "tea";
    settings.SaveSettings(ini, sim.IniFileName(), 2);
    const std::string after = SimPlatform::ReadFile(sim.IniFileName());
    for (const auto& text : c.present)
      EXPECT_NE(after.find(text), std::string::npos) << text << "\n" << after;
    for (const auto& text : c.absent)
      EXPECT_EQ(after.find(text), std::string::npos) << text << "\n" << after;
  }
}

TEST_F(SettingsTest, SaveThenLoadRoundTrip) {
  settings.ToolTips = kFalse;
  settings.LeftAlign = kTrue;
  // The message below needs this time, since loading drops the message of an alarm without one.
  settings.alarms.Alarm2 = "06:00";
  settings.alarms.Message2 = "Wake up, it's \"early\"";
  settings.SaveSettings(ini, sim.IniFileName(), 4);
  // A second object, so the values checked can only have come from the file.
  AppSettings loaded;
  ASSERT_TRUE(loaded.LoadSettings(ini, sim.system(), sim.ui(), sim.IniFileName()));
  EXPECT_EQ(loaded.ToolTips, kFalse);
  EXPECT_EQ(loaded.LeftAlign, kTrue);
  EXPECT_EQ(loaded.alarms.Alarm2, "06:00");
  EXPECT_EQ(loaded.alarms.Message2, "Wake up, it's \"early\"");
}

TEST_F(SettingsTest, SetupDialogBindsBoxesToSettings) {
  TestStripHost host(sim);
  settings.SaveSettingsOnExit = kFalse;
  settings.OnTop = kTrue;
  SetupSelect dialog(settings, host);
  // Copies the settings into the boxes and starts the tip timer, so it has to run before the boxes
  // are checked.
  dialog.LoadState();
  EXPECT_EQ(host.startedTipTimers, 1);
  EXPECT_FALSE(dialog.SaveSet.isChecked());
  EXPECT_TRUE(dialog.OntopEnable.isChecked());
  // With saving off the four dependent boxes stay disabled.
  EXPECT_FALSE(dialog.TTEnable.isEnabled());
  EXPECT_FALSE(dialog.AlarmSet.isEnabled());

  // A click changes the setting at once, before OK is pressed, and turning saving on also enables
  // the dependent boxes.
  dialog.SaveSet.click();
  EXPECT_EQ(settings.SaveSettingsOnExit, kTrue);
  EXPECT_TRUE(dialog.OntopEnable.isEnabled());
  dialog.OntopEnable.click();
  EXPECT_EQ(settings.OnTop, kFalse);
  dialog.SaveSet.click();
  EXPECT_FALSE(dialog.OntopEnable.isEnabled());
  EXPECT_FALSE(dialog.OntopEnable.isChecked());  // keeps its state while disabled
  EXPECT_EQ(dialog.TTEnable.property("tag").toString(), "Enable/Disable me");

  // OK hides the tip and has the host apply the stay-on-top setting, once each.
  dialog.cmdOK.click();
  EXPECT_EQ(host.hiddenTips, 1);
  EXPECT_EQ(host.stayOnTopApplied, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// There is nothing to cancel: OK, Enter, Escape and the close button all end
// the dialog the way OK does.
TEST_F(SettingsTest, SetupDialogEndsAsOKHoweverItIsClosed) {
  const struct {
    const char* name;
    std::function<void(SetupSelect&)> close;
  } ways[] = {
      {"OK", [](SetupSelect& dialog) { dialog.cmdOK.click(); }},
      {"Return", [](SetupSelect& dialog) { Press(dialog.SaveSet, Qt::Key_Return); }},
      {"keypad Enter",
       [](SetupSelect& dialog) { Press(dialog.TTEnable, Qt::Key_Enter, Qt::KeypadModifier); }},
      {"Escape", [](SetupSelect& dialog) { Press(dialog.SaveSet, Qt::Key_Escape); }},
      {"close button", [](SetupSelect& dialog) { dialog.close(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // A new host for each way, so its counter starts at zero and one application means this way of
    // closing did it.
    TestStripHost host(sim);
    SetupSelect dialog(settings, host);
    dialog.LoadState();
    // Without this the check that the dialog is no longer visible would pass even if closing did
    // nothing.
    dialog.show();
    way.close(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(host.stayOnTopApplied, 1);
  }
}

}  // namespace
}  // namespace tolvane
