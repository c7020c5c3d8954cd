// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <set>
#include <string>

#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "settings/setup_select.h"
#include "sim_platform.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::Choose;
using sim::MenuEntry;
using sim::SimPlatform;

// A strip on a fresh simulated desktop with CD audio and multimedia drivers.
class StripTest : public StripFixture {
 protected:
  // Looks the simulated window up by the strip's own handle, so form must exist. It returns a
  // reference because WindowStateRules writes the state through it, as a user minimising or
  // maximising the strip would.
  sim::SimWindowServices::Window& OurWindow() { return sim.windows().WindowFor(form->hwnd()); }
  // Searches depth first, testing the entry itself before its children, so the first match in menu
  // order wins. The pointer goes into the tree passed in, and is null when the name is nowhere in
  // it.
  const MenuEntry* FindEntry(const MenuEntry& menu, const QString& name) {
    if (menu.name == name) return &menu;
    for (const MenuEntry& child : menu.children)
      if (const MenuEntry* found = FindEntry(child, name)) return found;
    return nullptr;
  }
  // Searches the most recent popup, so a menu must have been opened first, and each later popup
  // changes what it reads. A missing name throws, which fails the test with that name in the
  // message instead of dereferencing null.
  const MenuEntry& Popped(const QString& name) {
    const MenuEntry* entry = FindEntry(sim.ui().poppedMenus.back(), name);
    if (!entry) throw std::logic_error("not in the popped menu: " + name.toStdString());
    return *entry;
  }
  // Any choice the simulated user is to make must be in menuChoices before this call. With none
  // queued the menu counts as dismissed, but its tree can still be read from poppedMenus.
  void OpenAccessMenu() { form->Button.at(button::kAccessMenu)->click(); }
};

TEST_F(StripTest, DocksAlongTheBottomOfA640PixelScreen) {
  ASSERT_TRUE(StartStrip());
  EXPECT_EQ(form->geometry(), QRect(0, 480 - 28, 640, 28));
  EXPECT_TRUE(form->isVisible());
  // 9600 twips wide: menu cell at 9600 - 375 - 30, toolbars at (9600 - 8625) / 2.
  EXPECT_EQ(form->XBackPnl.at(0)->x(), 9195 / 15);
  // (9600 - 8625) / 2 is 487.5 and drops to 487; at 15 twips per pixel that is 32.47, so 32.
  EXPECT_EQ(form->Container(kInfoToolbar).x(), 32);  // 487 twips
  // The toolbar's 8625 twips divided by 15.
  EXPECT_EQ(form->Container(kInfoToolbar).width(), 575);
  EXPECT_EQ(form->XBackPnl.at(1)->geometry(), QRect(2, 2, 25, 25));
  const auto& band = OurWindow().reservedBottom;
  // An ASSERT, because the checks below dereference the optional.
  ASSERT_TRUE(band.has_value());
  EXPECT_EQ(band->thickness, 28);
  // The end of the band is its last pixel, not one past it: 640 wide gives 639.
  EXPECT_EQ(band->endX, 639);
  EXPECT_EQ(form->ConfirmClose, kTrue);
  EXPECT_EQ(form->IniFileName, sim.system().programDirectory + "/Tolvane.Ini");
}

TEST_F(StripTest, ScalesWithTheDisplaysTwipsPerPixel) {
  // The metrics have to be in place before the strip starts, since the layout is worked out from
  // them.
  sim.system().metrics = {1920, 1080, 12, 12};  // 120 DPI
  ASSERT_TRUE(StartStrip());
  // The strip is 420 twips high: 28 pixels at 15 twips each, 35 at 12.
  EXPECT_EQ(form->geometry(), QRect(0, 1080 - 35, 1920, 35));
  // Adding 6, half the divisor, rounds to the nearest pixel. 23040 - 405 is 22635 twips, or
  // 1886.25 pixels, so the result is 1886. The 640 pixel case divides evenly and needs no such
  // term.
  EXPECT_EQ(form->XBackPnl.at(0)->x(), (1920 * 12 - 375 - 30 + 6) / 12);
}

// The colours of an image.
std::set<QRgb> Colours(const QImage& image) {
  // A set drops repeated colours and keeps them sorted, and std::includes in the next test relies
  // on that order.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return colours;
}

// The font is 8.25 points of the screen the twips scale, every caption fits
// its panel, and the pictures take the size of their buttons smoothly.
TEST_F(StripTest, CaptionsFitAndPicturesScaleAtEveryResolution) {
  // In each row dpi times twips per pixel is 1440, the twips in an inch. The font is 8.25 * dpi /
  // 72 rounded: 8.25 gives 8, 11 stays 11, 13.75 gives 14 and 16.5 gives 17. Keep these relations
  // when adding a row.
  const struct {
    int dpi;
    int twipsPerPixel;
    int fontPixels;
    int buttonPixels;
  } screens[] = {{72, 20, 8, 15}, {96, 15, 11, 21}, {120, 12, 14, 26}, {144, 10, 17, 32}};
  // The widest captions the strip shows.
  TolvaneIni("[Alarms]\nAlarm1=7:30 pm\nAlarm2=23:59:59\n");
  sim.system().freeResources = {100, 100, 100};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.dpi) + " DPI");
    // The pixel size stays the same for every row, so only the scale differs between passes. The
    // strip is started again afterwards, because it has to be laid out for the new metrics.
    sim.system().metrics = {1600, 900, screen.twipsPerPixel, screen.twipsPerPixel};
    ASSERT_TRUE(StartStrip());
    form->ResourceTick();
    form->timeToolbar->UpdateTimeDisplay();  // the clock, behind the System toolbar
    int captions = 0;
    // findChildren goes through all descendants, shown or not, so captions on toolbars behind the
    // front one are measured too.
    for (const SSPanel* panel : form->findChildren<SSPanel*>()) {
      if (panel->caption().isEmpty()) continue;
      SCOPED_TRACE(panel->objectName().toStdString() + " \"" + panel->caption().toStdString() +
                   '"');
      ++captions;
      // The date alone is narrowed to fit, in languages with long dates.
      if (panel->objectName() != "DatePanel") {
        EXPECT_EQ(panel->font().pixelSize(), screen.fontPixels);
      }
      // An ampersand marks the shortcut letter and is not drawn as a character, so leaving it in
      // would overstate the width.
      const QString text = QString(panel->caption()).remove('&');
      EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(text), panel->CaptionRect().width());
    }
    // Guards the loop itself: without a count, panels that lost their captions would be skipped
    // and the test would still pass. A panel that gains a caption changes this number.
    EXPECT_EQ(captions, 16);
    // The icon whole, as large as its place allows.
    const QSize place = form->infoToolbar->TolvaneIcon->size();
    // The shorter side limits a square picture, so it fits without being cropped or stretched.
    const int side = std::min(place.width(), place.height());
    EXPECT_EQ(form->infoToolbar->TolvaneIcon->pixmap().size(), QSize(side, side));

    PictureButton& button = *form->Button.at(button::kSystemToolbar);
    ASSERT_EQ(button.size(), QSize(screen.buttonPixels, screen.buttonPixels));
    // Image equality takes the pixel format into account, so both sides are brought to one format.
    // This also leaves out alpha, which would otherwise make equal-looking colours count as
    // different.
    const QImage cell = button.upPicture().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Only the 96 DPI row has buttons of the cell's own 21 pixels; there the picture must come
    // through untouched.
    if (screen.buttonPixels == cell.width()) {
      EXPECT_EQ(shown, cell);
    } else {
      // Scaled smoothly, neighbouring colours blend into ones the cell has not.
      const std::set<QRgb> cellColours = Colours(cell);
      const std::set<QRgb> shownColours = Colours(shown);
      // If every shown colour were already in the cell, the picture would have been enlarged or
      // reduced by merely repeating or dropping pixels. One new colour is enough to show blending.
      EXPECT_FALSE(std::includes(cellColours.begin(), cellColours.end(), shownColours.begin(),
                                 shownColours.end()));
    }
  }
}

TEST_F(StripTest, FirstToolbarFollowsRestrictions) {
  struct Case {
    const char* name;
    const char* systemIni;
    const char* tolvaneIni;
    int expected;
  };
  // Toolbars are numbered in menu order: 0 System, 1 Task Manager, 2 Time, 3 Info, 4 CD, 5 Media.
  // A saved 4 is honoured in the first row, but gives way to 0 when the Task toolbar is restricted
  // or System.ini lists no CD driver.
  const Case cases[] = {
      {"saved toolbar", "[mci]\nCDAudio=cdda\n", "[Settings]\nToolbar=4\n", 4},
      {"default Info", "[mci]\nCDAudio=cdda\n", "", 3},
      {"task restricted ignores saved", "[mci]\nCDAudio=cdda\n",
       "[Settings]\nToolbar=4\n[Restrictions]\nTaskEnable=False\n", 0},
      {"no CD driver", "[mci]\n", "[Settings]\nToolbar=4\n", 0},
      {"only media", "[mci]\n",
       "[Restrictions]\nMainEnable=0\nTaskEnable=0\nTimeEnable=0\nInfoEnable=0\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written before the start, which is when the first toolbar is chosen.
    SystemIni(c.systemIni);
    TolvaneIni(c.tolvaneIni);
    ASSERT_TRUE(StartStrip());
    // CurrentToolbar is the number the strip keeps and FrontToolbar tells which container is
    // really on top. They are checked separately because they can part, as a saved 9 shows further
    // down.
    EXPECT_EQ(form->CurrentToolbar, c.expected);
    EXPECT_EQ(form->FrontToolbar(), c.expected);
  }
}

TEST_F(StripTest, OnlyMediaAllowedDisablesEveryOtherSwitch) {
  SystemIni("[mci]\n");
  TolvaneIni("[Restrictions]\nMainEnable=0\nTaskEnable=0\nTimeEnable=0\nInfoEnable=0\n");
  ASSERT_TRUE(StartStrip());
  for (int index : {32, 58, 56, 12}) EXPECT_FALSE(form->Button.at(index)->isEnabled()) << index;
  EXPECT_TRUE(form->Button.at(button::kMediaToolbar)->isEnabled());
  EXPECT_FALSE(form->DateTime.isActive());
}

TEST_F(StripTest, RestrictionsDisableButtonsAndMenuEntries) {
  TolvaneIni(
      "[Restrictions]\nSysInfoEnable=0\nAlarmEnable=0\nRunEnable=0\nWinfoEnable=0\n"
      "ShutdnEnable=0\nProgsEnable=0\nScrnSaveEnable=0\nMediaEnable=0\nCDPlEnable=0\n");
  ASSERT_TRUE(StartStrip());
  for (int index : {36, 2, 26, 22, 54, 10, 18, 20, 6, 50, 0, 24, 14, 34, 30, 40, 12})
    EXPECT_FALSE(form->Button.at(index)->isEnabled()) << index;
  // The Info toolbar has its own button for running a program, outside the Button map, so the
  // restriction has to reach it separately.
  EXPECT_FALSE(form->infoToolbar->RunProg->isEnabled());
  // These eight and the seventeen above make up all 25 buttons of the map. A new button belongs in
  // one of the two lists, or its behaviour under restrictions goes untested.
  for (int index : {32, 58, 56, 44, 28, 46, 48, 38})
    EXPECT_TRUE(form->Button.at(index)->isEnabled()) << index;

  OpenAccessMenu();
  const MenuEntry& menu = sim.ui().poppedMenus.back();
  // Shutdown is hidden together with its separator, so no stray line is left in the menu. The
  // other restricted entries stay in view and are only disabled.
  EXPECT_EQ(FindEntry(menu, entry::kShutdownMenu)->visible, false);
  EXPECT_EQ(FindEntry(menu, entry::kShutdownSeparator)->visible, false);
  for (const QString& name :
       {QString(entry::kSystemInformation), QString(entry::kRunProgram),
        QString(entry::kWindowInformation), QString(entry::kScreenSaver),
        QString(entry::kSetAlarms), QString(entry::kClearAlarms), QString(entry::kOpenMedia),
        QString(entry::kCloseMedia), QString(entry::kEnableCDPlayer), entry::ToolMenu(4),
        entry::ToolMenu(5)})
    EXPECT_FALSE(Popped(name).enabled) << name.toStdString();
  // The counterpart to the loop above: an entry without a restriction must remain enabled, so
  // disabling the whole menu would not pass.
  EXPECT_TRUE(Popped(entry::kCaptionTimer).enabled);

  // Restricted entries stay so after the menu form has been unloaded and reloaded.
  sim.ui().menuChoices.push_back(Choose(entry::ToolMenu(0)));
  OpenAccessMenu();
  EXPECT_FALSE(form->menuForm.IsLoaded());
  OpenAccessMenu();
  EXPECT_FALSE(Popped(entry::kOpenMedia).enabled);
  // Hiding does not remove an entry from the tree; Popped would throw if it had.
  EXPECT_FALSE(Popped("menWin").visible);
}

TEST_F(StripTest, AccessMenuShowsTheWholeTreeWithTheCurrentToolbarChecked) {
  ASSERT_TRUE(StartStrip());
  form->Button.at(button::kCDToolbar)->click();  // the CD toolbar's switch button
  EXPECT_EQ(form->FrontToolbar(), kCDToolbar);
  OpenAccessMenu();
  const MenuEntry& menu = sim.ui().poppedMenus.back();
  ASSERT_EQ(menu.name, entry::kAccessMenu);
  // Collects hidden entries as well as visible ones: "Task List Controls" is in the expected list
  // although it is found invisible below. Separators become "-", so their positions are compared
  // too.
  std::vector<QString> topLevel;
  for (const MenuEntry& entry : menu.children)
    topLevel.push_back(entry.separator ? QStringLiteral("-") : entry.caption);
  const std::vector<QString> expected{"S&ystem Toolbar",
                                      "Task Mana&ger Toolbar",
                                      "&Time Toolbar",
                                      "&Info Toolbar",
                                      "&CD Toolbar",
                                      "&Media Toolbar",
                                      "-",
                                      "Accessories",
                                      "-",
                                      "Shutdown",
                                      "-",
                                      "Task List Controls",
                                      "-",
                                      "E&xit Tolvane...",
                                      "&Minimise Tolvane",
                                      "&Setup Tolvane",
                                      "-",
                                      "&About"};
  EXPECT_EQ(topLevel, expected);
  // One comparison per toolbar covers both sides: the CD entry must be checked and the other five
  // must not.
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    EXPECT_EQ(Popped(entry::ToolMenu(toolbar)).checked, toolbar == kCDToolbar);
  EXPECT_EQ(Popped(entry::kMedia).children.size(), 4u);
  EXPECT_EQ(Popped(entry::kEnableCDPlayer).caption, "&Enable CD Player");
  EXPECT_EQ(Popped("menShutdn(3)").caption, "Exit Windows to run a DOS program...");
  EXPECT_EQ(Popped(entry::kKillWindow).caption, "Kill 'Nothing in Task List'");
  // Task List Controls are offered from the Access Menu only with the Time toolbar in front.
  EXPECT_FALSE(Popped(entry::kTaskControl).visible);
  EXPECT_FALSE(Popped(entry::kTaskControlSeparator).visible);
  // Hidden they stay while the form stays loaded: a dismissed menu does not reload it.
  form->Button.at(button::kTimeToolbar)->click();
  OpenAccessMenu();
  EXPECT_FALSE(Popped(entry::kTaskControl).visible);
  sim.ui().menuChoices.push_back(Choose(entry::ToolMenu(2)));
  // The first opening takes the queued choice, which unloads the form. The second one loads it
  // again with the Time toolbar in front, and only then do the controls become visible.
  OpenAccessMenu();
  OpenAccessMenu();
  EXPECT_TRUE(Popped(entry::kTaskControl).visible);
  EXPECT_TRUE(Popped(entry::kTaskControlSeparator).visible);
}

TEST_F(StripTest, ToolMenuEntriesSwitchToolbarsAndUnloadTheForm) {
  ASSERT_TRUE(StartStrip());
  // Info, number 3, is the default at start and therefore comes last. Each choice then really
  // changes the toolbar: 3 to 0, 1, 2, 4, 5 and back to 3.
  for (int toolbar : {0, 1, 2, 4, 5, 3}) {
    sim.ui().menuChoices.push_back(Choose(entry::ToolMenu(toolbar)));
    OpenAccessMenu();
    EXPECT_EQ(form->CurrentToolbar, toolbar);
    EXPECT_EQ(form->FrontToolbar(), toolbar);
    EXPECT_FALSE(form->menuForm.IsLoaded());
  }
  // A dismissed menu leaves the form loaded.
  OpenAccessMenu();
  EXPECT_TRUE(form->menuForm.IsLoaded());
}

TEST_F(StripTest, SavedToolbarOutOfRangeLeavesContainersAlone) {
  TolvaneIni("[Settings]\nToolbar=9\n");
  ASSERT_TRUE(StartStrip());
  // The saved number is kept as it was read, neither clamped nor replaced by the default.
  EXPECT_EQ(form->CurrentToolbar, 9);
  EXPECT_EQ(form->FrontToolbar(), kMediaToolbar);  // the last one made stays in front
  form->Button.at(button::kTaskToolbar)->click();
  EXPECT_EQ(form->FrontToolbar(), kTaskToolbar);
}

TEST_F(StripTest, StayOnTopFollowsSettingAndVersion) {
  struct Case {
    const char* name;
    std::uint32_t version;
    const char* tolvaneIni;
    // The expected stacking calls on the strip's window, in order. An empty list means that no
    // such call may be made.
    std::vector<HWND> insertAfter;
  };
  // The low byte of the version is the major number and the next byte the minor: 0x0A03 is 3 and
  // 10, 0x5F03 is 3 and 95. In 0x0006000B the low word gives 11 and 0. Comparing the raw value
  // would order these wrongly.
  const Case cases[] = {
      {"3.10 on top", 0x0A03, "", {HWND_TOPMOST}},
      {"3.10 not on top", 0x0A03, "[Settings]\nOnTop=False\n", {HWND_NOTOPMOST}},
      {"3.95", 0x5F03, "", {HWND_TOPMOST}},
      {"3.0 does nothing", 0x0003, "", {}},
      {"X11 protocol 11.0", 0x0006000B, "", {HWND_TOPMOST}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own platform, so stacking calls recorded for one version cannot leak into
    // the next. It is declared before the strip and therefore outlives it, as the strip uses it.
    SimPlatform local;
    SimPlatform::WriteFile(local.SystemIniName(), "[mci]\nCDAudio=cdda\n");
    SimPlatform::WriteFile(local.IniFileName(), c.tolvaneIni);
    local.system().version = c.version;
    SysForm strip(local.platform());
    ASSERT_TRUE(strip.StartUp());
    std::vector<HWND> seen;
    for (const auto& call : local.windows().stackingCalls()) {
      if (call.window != strip.hwnd()) continue;  // the tip window is made topmost too
      EXPECT_EQ(call.flags, 3u);
      seen.push_back(call.insertAfter);
    }
    EXPECT_EQ(seen, c.insertAfter);
  }
}

TEST_F(StripTest, WindowStateRules) {
  ASSERT_TRUE(StartStrip());
  // Five past the hour makes the minutes read "05" on a 12-hour and a 24-hour clock alike, so the
  // title check does not depend on the time format.
  sim.clock().now = QDateTime(QDate(1994, 3, 15), QTime(14, 5, 0));
  OurWindow().state = WindowState::Minimised;
  form->CheckWindowState();
  EXPECT_TRUE(form->windowTitle().startsWith('<')) << form->windowTitle().toStdString();
  EXPECT_TRUE(form->windowTitle().endsWith('>'));
  EXPECT_TRUE(form->windowTitle().contains("05"));
  OurWindow().state = WindowState::Maximised;
  // The strip may not stay maximised: this pass puts the window back to normal. The plain title is
  // checked after one more pass, which finds it in the normal state.
  form->CheckWindowState();
  EXPECT_EQ(OurWindow().state, WindowState::Normal);
  form->CheckWindowState();
  EXPECT_EQ(form->windowTitle(), "Tolvane");

  sim.ui().menuChoices.push_back(Choose(entry::kMinimise));
  OpenAccessMenu();
  EXPECT_EQ(OurWindow().state, WindowState::Minimised);
}

TEST_F(StripTest, SecondInstanceEndsSilently) {
  sim.shell().anotherInstanceRunning = true;
  TolvaneIni("[Settings]\nToolbar=1\n");
  EXPECT_FALSE(StartStrip());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(sim.ui().messages.empty());
  // A second instance must leave the settings file alone, or it would overwrite what the running
  // one saved. The whole text is compared to catch any rewrite.
  EXPECT_EQ(SimPlatform::ReadFile(sim.IniFileName()), "[Settings]\nToolbar=1\n");
}

TEST_F(StripTest, EverythingRestrictedShowsNoStrip) {
  TolvaneIni(
      "[Restrictions]\nMainEnable=0\nTaskEnable=0\nTimeEnable=0\nInfoEnable=0\n"
      "CDPlEnable=0\nMediaEnable=0\n");
  // With all six toolbars off there is nothing to show, so start-up fails. Unlike a second
  // instance, it tells the user why, in a single message.
  EXPECT_FALSE(StartStrip());
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.ui().messages[0].text, "Tolvane is completely Disabled!");
}

TEST_F(StripTest, ExitAskedAnsweredNoKeepsRunning) {
  TolvaneIni("[Settings]\nToolbar=4\n");
  ASSERT_TRUE(StartStrip());
  // Answers are queued before the click because the question is asked and answered within it.
  sim.ui().answers.push_back(mb::AnswerNo);
  form->Button.at(button::kExit)->click();
  ASSERT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.ui().messages[0].text, "Are you sure you want to close Tolvane?");
  EXPECT_EQ(sim.ui().messages[0].title, "Exit Tolvane?");
  EXPECT_EQ(sim.ui().messages[0].flags, 0x124);
  EXPECT_EQ(sim.shell().terminations, 0);
  // Declining must not save either: the file still holds just the one setting written at the
  // start.
  EXPECT_EQ(SimPlatform::ReadFile(sim.IniFileName()), "[Settings]\nToolbar=4\n");
  EXPECT_EQ(form->ConfirmExit(), 1);
}

TEST_F(StripTest, ExitAnsweredYesSavesAndEnds) {
  ASSERT_TRUE(StartStrip());
  form->Button.at(button::kTimeToolbar)->click();
  sim.ui().answers.push_back(mb::AnswerYes);
  // The menu choice and the answer sit in separate queues, so the order of these two pushes does
  // not matter. Both must precede the opening, which takes the choice and then asks.
  sim.ui().menuChoices.push_back(Choose(entry::kExit));
  OpenAccessMenu();
  EXPECT_EQ(sim.shell().terminations, 1);
  const std::string saved = SimPlatform::ReadFile(sim.IniFileName());
  EXPECT_NE(saved.find("Toolbar=2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Alarms]"), std::string::npos) << saved;
}

TEST_F(StripTest, CloseRequestAsksOnceTheTaskListIsFilled) {
  // A form that was never started, separate from the fixture's own, to test the state before
  // start-up.
  SysForm unstarted(sim.platform());
  EXPECT_TRUE(unstarted.OnCloseRequest());  // before start-up: closes without asking
  EXPECT_TRUE(sim.ui().messages.empty());
  EXPECT_EQ(unstarted.ConfirmClose, kTrue);

  ASSERT_TRUE(StartStrip());
  sim.ui().answers.push_back(mb::AnswerNo);
  QCloseEvent declined;
  // sendEvent runs the handler before it returns, so the outcome can be read at once, and the
  // event may live on the stack. Events begin as accepted, so a refusal can only come from the
  // handler.
  QCoreApplication::sendEvent(form.get(), &declined);
  EXPECT_FALSE(declined.isAccepted());
  EXPECT_EQ(sim.ui().messages.size(), 1u);
  EXPECT_EQ(sim.shell().terminations, 0);
  sim.ui().answers.push_back(mb::AnswerYes);
  QCloseEvent accepted;
  QCoreApplication::sendEvent(form.get(), &accepted);
  EXPECT_TRUE(accepted.isAccepted());
  EXPECT_EQ(sim.shell().terminations, 1);
}

TEST_F(StripTest, SetupFromTheMenuAppliesStayOnTopWhenClosed) {
  ASSERT_TRUE(StartStrip());
  // Starting up makes stacking calls of its own, so the test counts from here.
  const std::size_t callsBefore = sim.windows().stackingCalls().size();
  sim.ui().menuChoices.push_back(Choose(entry::kSetup));
  sim.ui().modalScripts.push_back([](QDialog& dialog) {
    // The script stands in for the user while the dialog is open. The cast is unchecked and relies
    // on the setup form being the one shown; the list of modal forms is compared only afterwards.
    auto& setup = static_cast<SetupSelect&>(dialog);
    EXPECT_TRUE(setup.OntopEnable.isEnabled());
    // A click toggles, so this turns the setting off because it is on by default. It would do
    // nothing on a disabled box, hence the check before it.
    setup.OntopEnable.click();
    setup.cmdOK.click();
  });
  OpenAccessMenu();
  EXPECT_EQ(sim.ui().modalForms, std::vector<QString>{"SetupSelect"});
  EXPECT_EQ(form->settings.OnTop, kFalse);
  // Closing the dialog must lead to one more call, not several. The ASSERT also stops the test
  // before an older call is taken for the new one.
  ASSERT_EQ(sim.windows().stackingCalls().size(), callsBefore + 1);
  EXPECT_EQ(sim.windows().stackingCalls().back().insertAfter, HWND_NOTOPMOST);
  EXPECT_TRUE(form->menuForm.IsLoaded());  // the setup entry leaves the menu form loaded
}

TEST_F(StripTest, ButtonsShowTheirCellsAndTags) {
  ASSERT_TRUE(StartStrip());
  const std::map<int, const char*> tags{{46, "Exit Tolvane"},   {48, "Access Menu"},
                                        {32, "System Toolbar"}, {54, "Shut Windows down..."},
                                        {0, "Calculator"},      {38, "Open/Close Media..."}};
  for (const auto& [index, tag] : tags)
    EXPECT_EQ(form->Button.at(index)->property("tag").toString(), tag) << index;
  EXPECT_EQ(form->Button.size(), 25u);
  for (const auto& [index, button] : form->Button) {
    // 21 by 21 is the size of the stored cell, whatever size the button is drawn at.
    EXPECT_EQ(button->upPicture().size(), QSize(21, 21)) << index;
    EXPECT_NE(button->upPicture().toImage(), button->pressedPicture().toImage()) << index;
  }
  EXPECT_EQ(form->infoToolbar->RunProg->upPicture().toImage(),
            form->Button.at(button::kRunProgram)->upPicture().toImage());
  // Rules out that all buttons were given the same cell, which the comparisons above would not
  // notice.
  EXPECT_NE(form->Button.at(button::kCalculator)->upPicture().toImage(),
            form->Button.at(button::kSetAlarms)->upPicture().toImage());
}

TEST_F(StripTest, AccessoryButtonsStartTheDesktopsProgramsByTheirNames) {
  // The Task toolbar is put in front first, so the loop can show that starting an accessory does
  // not switch toolbars.
  TolvaneIni("[Settings]\nToolbar=1\n");
  ASSERT_TRUE(StartStrip());
  const std::string desktop = sim.system().windowsDirectory;
  // The program comes first and its arguments follow. Only the system editor has any: the three
  // ini files, with the strip's own last.
  const struct {
    int button;
    std::vector<std::string> started;
  } cases[] = {
      {button::kCalculator, {"calc.exe"}},
      {button::kProgramManager, {"progman.exe"}},
      {button::kCharacterMap, {"charmap.exe"}},
      {button::kFileManager, {"winfile.exe"}},
      {button::kClipboard, {"clipbrd.exe"}},
      {button::kWrite, {"write.exe"}},
      {button::kNotepad, {"notepad.exe"}},
      {button::kSystemEditor,
       {"sysedit.exe", desktop + "/System.ini", desktop + "/Win.ini", sim.IniFileName()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    form->Button.at(c.button)->click();
    ASSERT_FALSE(sim.shell().startedPrograms.empty());
    // Every row names a different program, so an entry left by the previous click cannot satisfy
    // this when a start failed.
    EXPECT_EQ(sim.shell().startedPrograms.back(), c.started);
    EXPECT_EQ(form->FrontToolbar(), kTaskToolbar);
  }
  EXPECT_TRUE(sim.ui().messages.empty());
}

TEST_F(StripTest, AnAccessoryThatCannotStartIsNamedWithWhatWinIniMapsItTo) {
  ASSERT_TRUE(StartStrip());
  // The first two rows have the same outcome and differ only in the mapped name, which decides the
  // wording: empty says that Win.ini names none, otherwise the name is quoted. When the program
  // cannot be run, the mapped name is left out.
  const struct {
    const char* name;
    ProgramStart outcome;
    const char* mapped;
    const char* says;
  } cases[] = {
      {"nothing mapped", ProgramStart::NotFound, "",
       "Cannot start Calculator.\n\nNo program named calc.exe is on the search path, and the "
       "[programs] section of Win.ini names none for it."},
      {"the mapped program missing", ProgramStart::NotFound, "gnome-calculator",
       "Cannot start Calculator.\n\nNo program named calc.exe is on the search path, and the "
       "program that the [programs] section of Win.ini names for it, \"gnome-calculator\", was "
       "not found."},
      {"cannot run", ProgramStart::CannotRun, "gnome-calculator",
       "Cannot start Calculator.\n\nThe program found for it could not be run."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.shell().outcomes["calc.exe"] = c.outcome;
    sim.shell().mappedPrograms["calc.exe"] = c.mapped;
    // Cleared for each row, as messages pile up and the check below expects just one.
    sim.ui().messages.clear();
    form->Button.at(button::kCalculator)->click();
    ASSERT_EQ(sim.ui().messages.size(), 1u);
    EXPECT_EQ(sim.ui().messages[0].text, QString::fromUtf8(c.says));
    EXPECT_EQ(sim.ui().messages[0].flags, mb::OK | mb::IconExclamation);
  }
  // The strip goes on: the next accessory starts.
  form->Button.at(button::kNotepad)->click();
  EXPECT_EQ(sim.shell().startedPrograms.back(), std::vector<std::string>{"notepad.exe"});
}

TEST_F(StripTest, ButtonsThatOpenASubmenuPopItUpAtThePointer) {
  ASSERT_TRUE(StartStrip());
  const struct {
    int button;
    const char* menu;
  } cases[] = {{button::kSetAlarms, entry::kAlarms},
               {button::kOpenMedia, entry::kMedia},
               {button::kShutdown, entry::kShutdownMenu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    form->Button.at(c.button)->click();
    ASSERT_FALSE(sim.ui().poppedMenus.empty());
    // The root of the popup is the submenu itself, not the Access Menu with the submenu inside it.
    EXPECT_EQ(sim.ui().poppedMenus.back().name, c.menu);
    // Opening a submenu from a button must leave the front toolbar as it was.
    EXPECT_EQ(form->FrontToolbar(), form->CurrentToolbar);
  }
}

}  // namespace
}  // namespace tolvane
