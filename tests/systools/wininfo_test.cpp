// SPDX-License-Identifier: GPL-3.0-or-later
// The "Window Info" window on the simulated desktop: its texts, its lines
// for the window under the pointer, freezing, stay-on-top and its timer; and
// its button and menu entry on the strip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QRect>
#include <memory>
#include <vector>

#include "mainwindow/command_names.h"
#include "sim_platform.h"
#include "strip_fixture.h"
#include "systools/window_info.h"
#include "test_strip_host.h"

namespace tolvane {
namespace {

TEST(WindowInfoTexts, CaptionsLoseTrailingBlanksAndKeepAtMostSeventyOneCharacters) {
  sim::SimPlatform sim;
  sim::SimWindowServices& windows = sim.windows();
  // Seventy characters leave room for exactly one more before the limit of 71, so the cases below
  // decide what counts as one. Two or three bytes each would also expose a limit counted in bytes.
  const QString seventy = QString(70, QChar(0x00FC));  // ü, two bytes in UTF-8
  const QString cjk = QString(80, QChar(0x6771));      // 東, three bytes in UTF-8
  struct Case {
    const char* what;
    QString title;
    QString shown;
  };
  // The limit counts whole characters, not QChars: 70 letters and a surrogate pair are 72 QChars
  // and are kept. Blanks are trimmed after the cut: 68 letters, three blanks and "after" are cut
  // at 71, which leaves the blanks at the end, and then 68 letters remain.
  const Case cases[] = {
      {"trailing blanks", "Notepad - README.TXT   ", "Notepad - README.TXT"},
      {"leading blanks", "   Indented", "   Indented"},
      {"blanks only", "    ", ""},
      {"empty", "", ""},
      {"multi-byte title", cjk, cjk.left(71)},
      {"a pair of surrogates as the 71st", seventy + QStringLiteral("\U0001F680tail"),
       seventy + QStringLiteral("\U0001F680")},
      {"a letter and its accent as the 71st", seventy + QStringLiteral("e\u0301xyz"),
       seventy + QStringLiteral("e\u0301")},
      {"blanks before the cut", seventy.left(68) + QStringLiteral("   after"), seventy.left(68)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND window = windows.OpenWindow(c.title, QStringLiteral("  Class  "));
    EXPECT_EQ(CaptionOf(windows, window), c.shown);
    // A class name keeps its blanks at both ends, unlike a caption. It shares the limit, as the
    // 100 letters cut to 71 below show.
    EXPECT_EQ(ClassOf(windows, window), "  Class  ");
  }
  // A zero handle stands for no window and gives empty texts, which is what the parent lines of a
  // top-level window rely on.
  EXPECT_EQ(CaptionOf(windows, 0), "");
  EXPECT_EQ(ClassOf(windows, 0), "");
  EXPECT_EQ(ClassOf(windows, windows.OpenWindow("x", QString(100, 'c'))), QString(71, 'c'));
  // The whole X window id, not its low 16 bits read as a signed number.
  EXPECT_EQ(HandleText(0x060001b), "6291483");
  // All 32 bits set must print as an unsigned number, not as -1.
  EXPECT_EQ(HandleText(0xFFFFFFFF), "4294967295");
  EXPECT_EQ(HandleText(0), "0");
}

// Runs the window on a simulated desktop. PointAt() just moves the simulated cursor; the lines
// change at the next PollWindowUnderPointer(), which the tests call themselves and so need not
// wait for the timer.
class WindowInfoTest : public testing::Test {
 protected:
  sim::SimPlatform sim;
  TestStripHost host{sim};
  // Declared last and therefore destroyed first, while the host and the simulated desktop it was
  // shown with still exist. Null until Open().
  std::unique_ptr<ID> info;

  void Open() { ShowWindowInfo(host, info); }
  std::vector<QString> Lines() const {
    std::vector<QString> lines;
    for (int row = 0; row < 9; ++row) lines.push_back(info->Value(row));
    return lines;
  }
  void PointAt(QPoint point) { sim.windows().cursor = {point.x(), point.y()}; }
};

TEST_F(WindowInfoTest, LabelsTagsAndStartingState) {
  Open();
  EXPECT_EQ(info->objectName(), "ID");
  EXPECT_EQ(info->windowTitle(), "Window Info");
  const char* const labels[9] = {"Caption:",
                                 "Window handle:",
                                 "Classname:",
                                 "Parent caption:",
                                 "Parent handle:",
                                 "Parent class:",
                                 "Primogenitor caption:",
                                 "Primogenitor handle:",
                                 "Primogenitor class:"};
  // The tags are compared word for word, so their uneven wording, with "the" in some and not in
  // others, is part of what is checked.
  const char* const tags[9] = {
      "Caption of Window under the mousepointer",
      "Handle of the Window under the mousepointer",
      "Classname of the Window under the mousepointer",
      "Caption of the Parent of the Window under the mousepointer",
      "Handle of Parent of Window under mousepointer",
      "Class of Parent of Window under mousepointer",
      "Caption of Top Level Window (Primogenitor) of Window under mousepointer",
      "Handle of Primogenitor of Window under mousepointer",
      "Class of Primogenitor of Window under mousepointer"};
  for (std::size_t row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(info->Lb[row].caption(), labels[row]);
    EXPECT_EQ(info->Dat[row].objectName(), QStringLiteral("Dat(%1)").arg(row));
    EXPECT_EQ(info->Dat[row].property("tag").toString(), tags[row]);
    // Showing the window fills in nothing by itself; the values stay empty until the first poll.
    EXPECT_EQ(info->Dat[row].caption(), "");
    // Top to bottom in this order, each value beside its label.
    EXPECT_EQ(info->Dat[row].y(), info->Lb[row].y());
    // Row 0 has no row above it, and with an unsigned index row - 1 would wrap round to a huge
    // number.
    if (row > 0) {
      EXPECT_GT(info->Dat[row].y(), info->Dat[row - 1].y());
    }
  }
  EXPECT_EQ(info->ToggleStatus.text(), "&Freeze Data");
  // Checked means the data is live, so the button is the opposite of Frozen: it starts checked
  // with Frozen false.
  EXPECT_TRUE(info->ToggleStatus.isChecked());
  EXPECT_EQ(info->ToggleStatus.property("tag").toString(), "Freeze/Unfreeze Display");
  EXPECT_EQ(info->Check1.text(), "&Stay on Top");
  EXPECT_TRUE(info->Check1.isChecked());
  EXPECT_EQ(info->Check1.property("tag").toString(),
            "Make Window Info float/sink beneath other Windows.");
  EXPECT_EQ(info->Close.text(), "&Close");
  EXPECT_EQ(info->Close.property("tag").toString(), "Close Window Info");
  EXPECT_FALSE(info->Frozen);
  // Moving over the background hides the tip; over a value it does not.
  EXPECT_EQ(host.hidingTipOnMove, (std::vector<QWidget*>{&info->WinfoBackpanel}));
  // Centred on the 640 x 480 screen.
  EXPECT_EQ(info->x(), (640 - info->width()) / 2);
  EXPECT_EQ(info->y(), (480 - info->height()) / 2);
}

TEST_F(WindowInfoTest, LinesDescribeTheWindowUnderThePointerItsParentAndPrimogenitor) {
  sim::SimWindowServices& windows = sim.windows();
  const HWND dialog = windows.OpenWindow("Message  ", "Xmessage");
  // The three windows are nested in screen coordinates. (150, 110) is above the form's top at 120
  // and hits the dialog, (200, 130) hits the form to the right of the button, and (120, 170) falls
  // within the button at (110, 160), 50 by 25.
  windows.WindowFor(dialog).geometry = QRect(100, 100, 200, 100);
  const HWND form = windows.OpenInnerWindow(dialog, QRect(101, 120, 198, 80));
  const HWND button = windows.OpenInnerWindow(form, QRect(110, 160, 50, 25), "", "Command");
  const HWND untitled = windows.OpenWindow("", "Untitled");
  windows.WindowFor(untitled).geometry = QRect(400, 100, 100, 100);
  const HWND ampersand = windows.OpenWindow("Q&A notes", "Notes");
  windows.WindowFor(ampersand).geometry = QRect(400, 300, 100, 100);
  const QString d = HandleText(dialog), f = HandleText(form), b = HandleText(button);
  struct Case {
    const char* what;
    QPoint pointer;
    std::vector<QString> lines;
    // Three reads for each different window: 3 for a lone one, 6 for a child whose parent is also
    // its primogenitor, 9 when all three differ, 0 for none. A parent read a second time as
    // primogenitor would make the second case 9.
    int textReads;  // a title's length, the title and the class a window, each window once
  };
  const Case cases[] = {
      {"a top-level window: no parent, no primogenitor",
       {150, 110},
       {"Message", d, "Xmessage", "", "0", "", "", "0", ""},
       3},
      {"a child: its parent is its primogenitor",
       {200, 130},
       {"", f, "", "Message", d, "Xmessage", "Message", d, "Xmessage"},
       6},
      {"a child of a child: the parent lines the direct parent",
       {120, 170},
       {"", b, "Command", "", f, "", "Message", d, "Xmessage"},
       9},
      {"a window without a caption still shows its class",
       {450, 150},
       {"", HandleText(untitled), "Untitled", "", "0", "", "", "0", ""},
       3},
      {"no window at all", {600, 450}, {"", "0", "", "", "0", "", "", "0", ""}, 0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointAt(c.pointer);
    // The simulated count keeps growing over the cases, so each case compares the difference made
    // by its own poll.
    const int readsBefore = windows.textReads;
    info->PollWindowUnderPointer();
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(windows.textReads - readsBefore, c.textReads);
  }
  // A caption's "&" is shown as it is, not as an accelerator's mark.
  PointAt({450, 350});
  info->PollWindowUnderPointer();
  EXPECT_EQ(info->Value(0), "Q&A notes");
  // The label's own text doubles the "&", which Qt would otherwise take as an accelerator's mark;
  // Value() gives the single one back.
  EXPECT_EQ(info->Dat[0].caption(), "Q&&A notes");
}

TEST_F(WindowInfoTest, FreezingStopsTheLinesAndUnfreezingResumesThem) {
  sim::SimWindowServices& windows = sim.windows();
  const HWND first = windows.OpenWindow("First");
  windows.WindowFor(first).geometry = QRect(0, 0, 100, 100);
  const HWND second = windows.OpenWindow("Second");
  windows.WindowFor(second).geometry = QRect(200, 0, 100, 100);
  Open();
  PointAt({50, 50});
  info->PollWindowUnderPointer();
  ASSERT_EQ(info->Value(0), "First");

  info->ToggleStatus.click();
  EXPECT_FALSE(info->ToggleStatus.isChecked());
  EXPECT_EQ(info->ToggleStatus.text(), "Unfreeze Data");
  EXPECT_TRUE(info->Frozen);
  EXPECT_FALSE(info->Timer1.isActive());
  // The pointer moves to the second window while frozen. The poll by hand must leave the first
  // one's lines, which shows that freezing holds in the poll and not just in the stopped timer.
  PointAt({250, 50});
  info->PollWindowUnderPointer();
  EXPECT_EQ(info->Value(0), "First");
  EXPECT_EQ(info->Value(1), HandleText(first));

  info->ToggleStatus.click();
  EXPECT_TRUE(info->ToggleStatus.isChecked());
  EXPECT_EQ(info->ToggleStatus.text(), "Freeze Data");  // without the accelerator's mark
  EXPECT_FALSE(info->Frozen);
  EXPECT_TRUE(info->Timer1.isActive());
  // The pointer has not moved since the freeze, so "Second" appears because polls work again.
  info->PollWindowUnderPointer();
  EXPECT_EQ(info->Value(0), "Second");
}

TEST_F(WindowInfoTest, TheTimerRunsOnlyWhileTheWindowIsOnTheScreen) {
  Open();
  EXPECT_TRUE(info->isVisible());
  EXPECT_TRUE(info->Timer1.isActive());
  EXPECT_EQ(info->Timer1.interval(), 10);

  // The timer is checked straight after each change of state, with no event loop in between, so it
  // has to follow the state change at once.
  info->setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(info->Timer1.isActive());
  info->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(info->Timer1.isActive());

  // Closing hides it; it keeps its state, and showing it again is the same window.
  info->ToggleStatus.click();
  info->ToggleStatus.click();
  const ID* before = info.get();
  // Moved off the centred starting place, so that centring it again on the next showing would be
  // noticed.
  const QPoint place(info->x() + 7, info->y() + 5);
  info->move(place);
  // A close event starts out accepted, so finding it not accepted shows that the window refused to
  // be closed and hid itself instead.
  QCloseEvent close;
  QApplication::sendEvent(info.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(info->isVisible());
  EXPECT_FALSE(info->Timer1.isActive());
  Open();
  EXPECT_EQ(info.get(), before);
  EXPECT_EQ(info->pos(), place);
  EXPECT_EQ(info->ToggleStatus.text(), "Freeze Data");
  EXPECT_TRUE(info->Timer1.isActive());

  info->Close.click();
  EXPECT_FALSE(info->isVisible());
  EXPECT_FALSE(info->Timer1.isActive());
}

TEST_F(WindowInfoTest, StayOnTopFollowsTheCheckBox) {
  Open();
  const HWND own = static_cast<HWND>(info->winId());
  // Looks up the latest stacking call each time it is used. back() needs at least one call, hence
  // the assertion before its first use.
  auto lastStacking = [&] { return sim.windows().stackingCalls().back(); };
  ASSERT_FALSE(sim.windows().stackingCalls().empty());
  EXPECT_EQ(lastStacking().window, own);
  // Showing the window is enough to put it on top, before any click, because the box starts out
  // checked.
  EXPECT_EQ(lastStacking().insertAfter, HWND_TOPMOST);
  EXPECT_TRUE(sim.windows().WindowFor(own).topmost);

  info->Check1.click();
  EXPECT_FALSE(info->Check1.isChecked());
  EXPECT_FALSE(info->OnTopWanted);
  EXPECT_EQ(lastStacking().insertAfter, HWND_NOTOPMOST);
  EXPECT_FALSE(sim.windows().WindowFor(own).topmost);

  // Hidden and shown again, it is as the box says.
  info->hide();
  // Showing it again must apply what the box says and not the starting state: with the box
  // cleared, the window stays among the others.
  Open();
  EXPECT_FALSE(sim.windows().WindowFor(own).topmost);
  info->Check1.click();
  EXPECT_TRUE(info->Check1.isChecked());
  EXPECT_TRUE(sim.windows().WindowFor(own).topmost);
}

class WindowInfoStripTest : public StripFixture {};

TEST_F(WindowInfoStripTest, ButtonAndMenuEntryShowTheWindowNotModally) {
  ASSERT_TRUE(StartStrip());
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  // The button ends by re-running the toolbar's rule: the caption clock starts again.
  form->CaptionTimer.stop();
  // The click goes through the strip's real button, so it covers the way from the button to the
  // window and the toolbar's rule that runs afterwards. The clock was stopped first so that its
  // restart can be seen.
  form->Button.at(button::kWindowInformation)->click();
  ASSERT_TRUE(form->windowInfo);
  EXPECT_TRUE(form->windowInfo->isVisible());
  EXPECT_TRUE(form->windowInfo->Timer1.isActive());
  // No modal form recorded means the strip was not blocked while the window was open.
  EXPECT_TRUE(sim.ui().modalForms.empty());
  EXPECT_TRUE(form->CaptionTimer.isActive());

  form->windowInfo->Close.click();
  ASSERT_FALSE(form->windowInfo->isVisible());
  const ID* shown = form->windowInfo.get();
  // The choice is queued before the click, because the click opens the menu and the simulated menu
  // takes its answer from this list.
  sim.ui().menuChoices.push_back(sim::Choose(entry::kWindowInformation));
  form->Button.at(button::kAccessMenu)->click();
  // The menu entry shows the window that the button made, hidden since, and does not make a second
  // one.
  EXPECT_EQ(form->windowInfo.get(), shown);
  EXPECT_TRUE(form->windowInfo->isVisible());
  EXPECT_TRUE(sim.ui().modalForms.empty());
  EXPECT_FALSE(form->menuForm.IsLoaded());
}

TEST_F(WindowInfoStripTest, RestrictedItNeitherShowsFromItsButtonNorItsEntry) {
  // Written before the strip starts, so that the restriction is in force from its first moment.
  TolvaneIni("[Restrictions]\nWinfoEnable=0\n");
  ASSERT_TRUE(StartStrip());
  EXPECT_FALSE(form->Button.at(button::kWindowInformation)->isEnabled());
  form->RefreshMenuState();
  EXPECT_FALSE(form->menuForm.Entry(entry::kWindowInformation).isEnabled());
  // The window is made on demand, so a null pointer here shows that starting the strip and
  // refreshing the menu did not make it.
  EXPECT_FALSE(form->windowInfo);
}

}  // namespace
}  // namespace tolvane
