// SPDX-License-Identifier: GPL-3.0-or-later
// The system-information window and the about box on the simulated desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "mainwindow/command_names.h"
#include "settings/ini_file.h"
#include "sim_platform.h"
#include "strip_fixture.h"
#include "systools/about_box.h"
#include "systools/sys_info.h"
#include "test_strip_host.h"

// Failures show texts as text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tolvane {
namespace {

using sim::SimPlatform;

// One window on a fresh simulated desktop, its host without a strip.
class SysInfoTest : public testing::Test {
 protected:
  // Declared first and so destroyed last: the host and the ini file refer to it, and the window
  // below refers to those two and to the flag.
  SimPlatform sim;
  TestStripHost host{sim};
  IniFile ini{*sim.platform().profile, sim.ui()};
  Flag shown = kFalse;
  std::unique_ptr<SysInfo> window;

  void SystemIni(const std::string& contents) {
    SimPlatform::WriteFile(sim.SystemIniName(), contents);
  }
  QString Line(const char* name) {
    // The window is made on the first call, so a test can set up the simulated system beforehand.
    // The report is rebuilt on each call, so later changes show without a new window.
    if (!window) window = std::make_unique<SysInfo>(host, ini, shown);
    window->BuildSystemReport();
    return window->Line(QString::fromLatin1(name)).caption();
  }
  // Whether the window was ever asked to stay above the others.
  bool MadeTopmost() {
    const HWND handle = static_cast<HWND>(window->winId());
    // Looks through the whole record of stacking calls for this window's handle, so one request at
    // any time is enough.
    for (const auto& call : sim.windows().stackingCalls())
      if (call.window == handle && call.insertAfter == HWND_TOPMOST) return true;
    return false;
  }
};

// A row of the table. The low word of version is Windows with its major number in the low byte;
// the high word is DOS with its major number in the high byte. 0x06160A03 is therefore Windows
// 3.10 (03, 0A) and DOS 6.22 (06, 16).
struct ReportCase {
  const char* what;
  std::uint32_t version;
  std::uint32_t flags;
  const char* line;
  const char* expected;
};

// Shows a failing case by its name; without this googletest would print the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.what; }

class SystemReportLines : public SysInfoTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(SystemReportLines, ReadTheVersionAndFlagWords) {
  // Both words are set before Line makes the window, so the constructor sees them as well.
  const ReportCase& c = GetParam();
  sim.system().version = c.version;
  sim.system().winFlags = c.flags;
  EXPECT_EQ(Line(c.line), QString::fromLatin1(c.expected));
}

// Windows 3.10 with the DOS half left at zero, for rows that are about the flags alone.
constexpr std::uint32_t kWin310 = 0x0A03;
// Several rows set two competing bits to fix which one wins: enhanced over protected over standard
// mode, a large frame over a small one, and the older processor over the newer, so 80286 with
// 80386 reads as 80286. The about box decides the processor the other way round.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemReportLines,
    testing::Values(
        ReportCase{"enhanced", kWin310, WF_ENHANCED | WF_PMODE, "WinMod",
                   "Windows is in 386 Enhanced Mode With no EMS Frame"},
        ReportCase{"protected", kWin310, WF_PMODE | WF_STANDARD, "WinMod",
                   "Windows is in Protected Mode With no EMS Frame"},
        ReportCase{"standard", kWin310, WF_STANDARD, "WinMod",
                   "Windows is in Standard Mode With no EMS Frame"},
        ReportCase{"unknown mode", kWin310, WF_CPU486, "WinMod",
                   "!!WARNING!! Unknown Mode With no EMS Frame"},
        ReportCase{"large frame first", kWin310, WF_ENHANCED | WF_LARGEFRAME | WF_SMALLFRAME,
                   "WinMod", "Windows is in 386 Enhanced Mode With a large EMS Frame"},
        ReportCase{"small frame", kWin310, WF_STANDARD | WF_SMALLFRAME, "WinMod",
                   "Windows is in Standard Mode With a small EMS Frame"},
        ReportCase{"80386 with coprocessor", kWin310, WF_CPU386 | WF_80x87, "CPU",
                   "80386 Processor detected with internal or external coprocessor."},
        ReportCase{"80486 without", kWin310, WF_CPU486, "CPU",
                   "80486 (or higher) Processor detected with no coprocessor"},
        ReportCase{"8086 before the others", kWin310, WF_CPU086 | WF_CPU486, "CPU",
                   "8086 Processor detected with no coprocessor"},
        ReportCase{"80186", kWin310, WF_CPU186 | WF_CPU286, "CPU",
                   "80186 Processor detected with no coprocessor"},
        ReportCase{"80286", kWin310, WF_CPU286 | WF_CPU386, "CPU",
                   "80286 Processor detected with no coprocessor"},
        ReportCase{"unknown processor", kWin310, WF_ENHANCED | WF_80x87, "CPU",
                   "Unknown Processor detected with internal or external coprocessor."},
        ReportCase{"DOS 6.22", 0x06160A03, 0, "DosVer", "DOS Version  6.22 detected"},
        ReportCase{"Windows 3.10", 0x06160A03, 0, "WinVersion", "Windows Version  3.10 detected"},
        ReportCase{"Windows 3.95, DOS 7.0", 0x07005F03, 0, "WinVersion",
                   "Windows Version  3.95 detected"},
        ReportCase{"DOS 7.0", 0x07005F03, 0, "DosVer", "DOS Version  7.0 detected"},
        ReportCase{"X.Org 21.1 on Linux 6.1", 0x06010115, 0, "WinVersion",
                   "Windows Version  21.1 detected"},
        ReportCase{"Linux 6.1 on X.Org 21.1", 0x06010115, 0, "DosVer",
                   "DOS Version  6.1 detected"}),
    [](const testing::TestParamInfo<ReportCase>& info) {
      // Test names may hold only letters, digits and underscores, so "DOS 6.22" becomes
      // "DOS_6_22". Names must still differ after this. The cast is needed because isalnum is
      // undefined for negative characters.
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(SysInfoTest, NumbersAreWrittenInFullWithoutWrapping) {
  // Above 2 to the power of 32, as is the time below. Cut to 32 bits, this value would be shown as
  // 5.
  sim.system().freeSpace = 17179869184ULL + 5;  // 16 GiB and a little
  sim.system().currentTime = 5000000000ULL;     // 58 days
  sim.system().doubleClickTime = 321;
  sim.system().metrics = {1024, 768, 15, 15};
  // One plane of 24 bits gives two to the power of 24, or 16777216 colours.
  sim.system().deviceCaps = {{PLANES, 1}, {BITSPIXEL, 24}};
  EXPECT_EQ(Line("FreeMem"), "17179869189 bytes of Real and Virtual memory is currently available");
  EXPECT_EQ(Line("CurrentTime"), "Windows started 5000000000 milliseconds ago");
  EXPECT_EQ(Line("clkSpeed"), "Mouse double-click speed is 321 milliseconds");
  EXPECT_EQ(Line("VideoRes"), "Video Resolution is 1024 x 768");
  EXPECT_EQ(Line("NoofColours"), "A Palette of 16777216 colours is available");
  sim.system().deviceCaps = {{PLANES, 4}, {BITSPIXEL, 1}};
  EXPECT_EQ(Line("NoofColours"), "A Palette of 8 colours is available");
}

// Each value of the file is put in quotes inside a fixed sentence. The keys and lines have
// different names: display.drv feeds VideoDriver and language.dll feeds LanguageDriver, while the
// shell comes from the [boot] section.
TEST_F(SysInfoTest, DriverLinesComeFromSystemIni) {
  SystemIni(
      "[boot]\nshell=Openbox\n"
      "[boot.description]\ndisplay.drv=X.Org 21.1.7, 1024x768\nmouse.drv=Logitech USB Mouse\n"
      "network.drv=eth0, wlan0\nlanguage.dll=English (United States)\nsystem.drv=QEMU Standard "
      "PC\n");
  EXPECT_EQ(Line("VideoDriver"), "'X.Org 21.1.7, 1024x768' Video Drivers Active");
  EXPECT_EQ(Line("MouseDriver"), "'Logitech USB Mouse' Mouse Driver Active");
  EXPECT_EQ(Line("NetworkDriver"), "'eth0, wlan0' Network in use");
  EXPECT_EQ(Line("LanguageDriver"), "'English (United States)' Default Language Driver Active");
  EXPECT_EQ(Line("SystemDriver"), "'QEMU Standard PC' Computer reported");
  EXPECT_EQ(Line("ShellProg"), "Windows is using 'Openbox' as it's Shell");
  // Missing from the file.
  EXPECT_EQ(Line("KeyboardDriver"), "'Unknown or Non-existant' Keyboard Driver Active");
}

// This one value is no driver name but a sentence of its own, so it is shown without quotes and
// without the words "Network in use". Case is ignored in recognising it and kept in showing it.
TEST_F(SysInfoTest, NoNetworkInstalledInAnyCaseIsShownAsItStands) {
  for (const char* entry :
       {"No Network Installed", "no network installed", "NO NETWORK INSTALLED"}) {
    SystemIni(std::string("[boot.description]\nnetwork.drv=") + entry + "\n");
    EXPECT_EQ(Line("NetworkDriver"), QString::fromLatin1(entry));
  }
  // The whole value must match; one that merely begins with the sentence is treated as a network's
  // name.
  SystemIni("[boot.description]\nnetwork.drv=No Network Installed here\n");
  EXPECT_EQ(Line("NetworkDriver"), "'No Network Installed here' Network in use");
}

// The metrics decide before System.ini does: the driver named in the file is shown only while a
// mouse is present.
TEST_F(SysInfoTest, TheMouseLinesFollowTheMetrics) {
  SystemIni("[boot.description]\nmouse.drv=Logitech USB Mouse\n");
  sim.system().systemMetrics = {{SM_MOUSEPRESENT, 1}, {SM_SWAPBUTTON, 0}};
  EXPECT_EQ(Line("Buttons"), "Right-handed mouse detected");
  sim.system().systemMetrics = {{SM_MOUSEPRESENT, 1}, {SM_SWAPBUTTON, 1}};
  EXPECT_EQ(Line("Buttons"), "Left-handed mouse detected");
  EXPECT_EQ(Line("MouseDriver"), "'Logitech USB Mouse' Mouse Driver Active");
  // SM_MOUSEPRESENT is missing and counts as no mouse. The swap setting is then ignored, and so is
  // the driver that System.ini still names.
  sim.system().systemMetrics = {{SM_SWAPBUTTON, 1}};
  EXPECT_EQ(Line("Buttons"), "No mouse detected");
  EXPECT_EQ(Line("MouseDriver"), "No Mouse Driver Active");
}

TEST_F(SysInfoTest, Version31AndLaterStayOnTopAndVersion30DoesNot) {
  // Major 3, minor 0. The word further down, 0x0A03, is major 3 and minor 10.
  sim.system().version = 0x0003;
  // The window is made but not shown, so the request to stay on top has to come from its
  // construction.
  window = std::make_unique<SysInfo>(host, ini, shown);
  EXPECT_FALSE(window->IsVersion31OrLater());
  EXPECT_FALSE(MadeTopmost());
  sim.system().version = 0x0A03;
  // The new window is complete before the old one is destroyed, so the two handles differ and the
  // calls recorded for one cannot be taken for the other's.
  window = std::make_unique<SysInfo>(host, ini, shown);
  EXPECT_TRUE(window->IsVersion31OrLater());
  EXPECT_TRUE(MadeTopmost());
}

TEST_F(SysInfoTest, NextAndBackTurnThePages) {
  window = std::make_unique<SysInfo>(host, ini, shown);
  // isVisible() is true only for children of a window that is itself shown, so without this the
  // page would seem empty.
  window->show();
  // The state of both pages in one value: the two frames of the first page, the frame of the
  // second, then whether Back and Next are enabled.
  auto page = [&] {
    return std::make_tuple(window->Windows3D.isVisible(), window->Hard.isVisible(),
                           window->General.isVisible(), window->CmdLess.isEnabled(),
                           window->CmdMore.isEnabled());
  };
  EXPECT_EQ(page(), std::make_tuple(true, true, false, false, true));
  window->CmdMore.click();
  EXPECT_EQ(page(), std::make_tuple(false, false, true, true, false));
  window->CmdLess.click();
  EXPECT_EQ(page(), std::make_tuple(true, true, false, false, true));
}

TEST_F(SysInfoTest, RefreshRebuildsTheLines) {
  window = std::make_unique<SysInfo>(host, ini, shown);
  // Changed after the window was made, so the new number can reach the line only through the
  // Refresh button.
  sim.system().currentTime = 1234;
  window->Refresh.click();
  EXPECT_EQ(window->Line("CurrentTime").caption(), "Windows started 1234 milliseconds ago");
}

// The tips are kept in the "tag" property of each widget, which is where this test reads them.
TEST_F(SysInfoTest, LinesAndButtonsCarryTheirTips) {
  window = std::make_unique<SysInfo>(host, ini, shown);
  EXPECT_EQ(window->Line("WinVersion").property("tag").toString(),
            "Windows Version (3.95+ is Windows 95)");
  EXPECT_EQ(window->Line("NoofColours").property("tag").toString(),
            "Number of colours available to Windows");
  EXPECT_EQ(window->CmdLess.property("tag").toString(), "View OS and Hardware Information");
  EXPECT_EQ(window->CloseMe.text(), "&Close");
  EXPECT_EQ(window->windowTitle(), "System Information");
}

TEST_F(SysInfoTest, MovingOverTheBackgroundOrAFrameHidesTheTipButNotOverALine) {
  window = std::make_unique<SysInfo>(host, ini, shown);
  window->show();
  // Sends the move straight to the widget, so the result depends neither on the real pointer nor
  // on mouse tracking.
  auto move = [](QWidget& widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  };
  move(window->Sys3D, QPoint(1, 1));
  EXPECT_EQ(host.hiddenTips, 1);
  // Just above the bottom edge of the frame, where no line lies.
  move(window->Hard, QPoint(1, window->Hard.height() - 2));
  EXPECT_EQ(host.hiddenTips, 2);
  SSPanel& line = window->Line("CPU");
  // The event goes to the frame, not to the line, at a point the line covers. The frame has to
  // notice this itself and leave the tip alone, so the count stays at two.
  move(window->Hard, line.geometry().center());
  EXPECT_EQ(host.hiddenTips, 2) << "the line's own tip may show";
}

// --- the strip's entry points ---

class SysInfoStripTest : public StripFixture {
 protected:
  bool Checked() {
    // The check mark is read after a refresh, as the flag may have changed since the menu was last
    // used.
    form->RefreshMenuState();
    return form->menuForm.Entry(entry::kSystemInformation).isChecked();
  }
  // False as long as the window has not been made, which happens on first use.
  bool Shown() { return form->sysInfo && form->sysInfo->isVisible(); }
};

// The button works as a switch. The window, the SysInfoShown flag and the check mark must agree
// after each click.
TEST_F(SysInfoStripTest, TheButtonTwiceOpensAndClosesTheWindowAndTheCheckMarkFollows) {
  ASSERT_TRUE(StartStrip());
  form->ButtonClick(button::kSystemInformation);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(form->SysInfoShown, kTrue);
  EXPECT_TRUE(Checked());
  EXPECT_TRUE(sim.ui().modalForms.empty()) << "the window is not modal";
  form->ButtonClick(button::kSystemInformation);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(form->SysInfoShown, kFalse);
  EXPECT_FALSE(Checked());
}

TEST_F(SysInfoStripTest, TheMenuEntryOpensItAndItsOwnCloseClearsTheFlag) {
  ASSERT_TRUE(StartStrip());
  form->MenuCommand(entry::kSystemInformation);
  EXPECT_TRUE(Shown());
  EXPECT_FALSE(form->menuForm.IsLoaded()) << "the command closes the menu form";
  EXPECT_TRUE(Checked());
  // Turns to the second page before closing, so that reopening can show whether the page was kept.
  form->sysInfo->CmdMore.click();
  form->sysInfo->CloseMe.click();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(form->SysInfoShown, kFalse);
  // Read without a refresh, unlike Checked(): closing the window must clear the mark by itself.
  EXPECT_FALSE(form->menuForm.Entry(entry::kSystemInformation).isChecked());
  // Hidden, not destroyed: the page last shown comes back.
  form->ButtonClick(button::kSystemInformation);
  EXPECT_TRUE(form->sysInfo->General.isVisible());
  EXPECT_EQ(form->SysInfoShown, kTrue);
  // The window manager's close button closes it the same way.
  form->sysInfo->close();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(form->SysInfoShown, kFalse);
}

// --- the about box ---

class AboutBoxTest : public testing::Test {
 protected:
  SimPlatform sim;
  TestStripHost host{sim};

  // Makes a box without showing it. The labels are filled while it is made, so the simulated
  // system must be set up before this call.
  std::unique_ptr<frmAbout> Load() { return std::make_unique<frmAbout>(host); }
};

struct AboutCase {
  const char* what;
  std::uint32_t flags;
  const char* mode;
  const char* cpu;
  const char* coprocessor;
};

// Names a failing case instead of printing the bytes of the struct.
void PrintTo(const AboutCase& c, std::ostream* os) { *os << c.what; }

class AboutBoxFlags : public AboutBoxTest, public testing::WithParamInterface<AboutCase> {};

TEST_P(AboutBoxFlags, NameTheModeAndTheProcessor) {
  const AboutCase& c = GetParam();
  sim.system().winFlags = c.flags;
  const auto box = Load();
  EXPECT_EQ(box->lblWinMode.text(), QString::fromLatin1(c.mode));
  EXPECT_EQ(box->lblCPU.text(), QString::fromLatin1(c.cpu));
  EXPECT_EQ(box->lblMathCo.text(), QString::fromLatin1(c.coprocessor));
}

// Enhanced wins over standard, and protected mode alone is plain "Windows Mode". Of several
// processor bits the newest wins, so 80286 with 80386 reads as 80386. The 8086 and 80186 bits are
// not looked at, and the label keeps its initial text "CPU". The case names are plain letters and
// digits and need no conversion.
INSTANTIATE_TEST_SUITE_P(
    Table, AboutBoxFlags,
    testing::Values(
        AboutCase{"AllModes", WF_PMODE | WF_STANDARD | WF_ENHANCED | WF_CPU486 | WF_80x87,
                  "Enhanced", "80486", "Present"},
        AboutCase{"Standard286", WF_STANDARD | WF_CPU286, "Standard", "80286", "Not Present"},
        AboutCase{"ProtectedOnly", WF_PMODE | WF_CPU386 | WF_80x87, "Windows Mode", "80386",
                  "Present"},
        AboutCase{"LastProcessorWins", WF_ENHANCED | WF_CPU286 | WF_CPU386, "Enhanced", "80386",
                  "Not Present"},
        AboutCase{"NoProcessorBits", WF_ENHANCED | WF_CPU086 | WF_CPU186, "Enhanced", "CPU",
                  "Not Present"}),
    [](const testing::TestParamInfo<AboutCase>& info) { return std::string(info.param.what); });

TEST_F(AboutBoxTest, MemoryIsShownInKilobytesWithThousandsApart) {
  // 5242880 bytes divided by 1024 are 5120, written "5,120K".
  sim.system().freeSpace = 5242880;
  // The extra 1023 bytes fall short of another kilobyte and are dropped: the result is 16,777,216
  // and not one more.
  sim.system().largestFreeBlock = 17179869184ULL + 1023;  // 16 GiB: beyond 32 bits
  const auto box = Load();
  EXPECT_EQ(box->lblTotalFreeMem.text(), "5,120K");
  EXPECT_EQ(box->lblLargestFreeBlock.text(), "16,777,216K");
  // No comma before the fourth digit, one exactly from there on, and several in a number beyond 32
  // bits.
  EXPECT_EQ(GroupedDigits(999), "999");
  EXPECT_EQ(GroupedDigits(1000), "1,000");
  EXPECT_EQ(GroupedDigits(123456789012ULL), "123,456,789,012");
}

// The percentages need version 3.10 or later and an answer from the system. Otherwise both labels
// keep their initial texts.
TEST_F(AboutBoxTest, ResourcesAreShownFromVersion310On) {
  // In heap the second number is the free user share and the third the free GDI share, both in
  // percent.
  struct Case {
    std::uint32_t version;
    std::optional<SYSHEAPINFO> heap;
    const char* user;
    const char* gdi;
  };
  // The versions are 3.0, 3.9, 3.10 and 21.1. The minor number counts as a whole number, so 3.9 is
  // older than 3.10; and 21.1 is newer although its minor number is below 10, because the major
  // number decides first.
  const Case cases[] = {
      {0x0003, SYSHEAPINFO{12, 80, 70, 0, 0}, "Free User Resources", "FreeGDIResources"},
      {0x0903, SYSHEAPINFO{12, 80, 70, 0, 0}, "Free User Resources", "FreeGDIResources"},
      {0x0A03, SYSHEAPINFO{12, 80, 70, 0, 0}, " 80%", " 70%"},
      {0x0115, SYSHEAPINFO{12, 100, 0, 0, 0}, " 100%", " 0%"},  // 21.1
      {0x0A03, std::nullopt, "Free User Resources", "FreeGDIResources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    sim.system().version = c.version;
    sim.system().heapInfo = c.heap;
    const auto box = Load();
    EXPECT_EQ(box->lblUserFree.text(), QString::fromLatin1(c.user));
    EXPECT_EQ(box->lblGDIFree.text(), QString::fromLatin1(c.gdi));
  }
}

TEST_F(AboutBoxTest, FixedTextsAndTheLoadTime) {
  // Set before the box is made, since the date label takes the time of loading. The seconds are
  // dropped, not rounded: 21:05:59 reads 21:05, with the month before the day.
  sim.clock().now = QDateTime(QDate(1994, 3, 15), QTime(21, 5, 59));
  const auto box = Load();
  EXPECT_EQ(box->lblAppName[0].text(), "Tolvane");
  EXPECT_EQ(box->lblAppName[1].text(), "Tolvane");
  EXPECT_EQ(box->lblVersion.text(), "Version 1.01");
  EXPECT_EQ(box->lblDBVer.text(), "1.01");
  EXPECT_EQ(box->lblDBCleanDate.text(), "at 21:05 on 03-15-1994");
  EXPECT_EQ(box->lblMisc[5].text(), "Largest Free Memory Block:");
  EXPECT_EQ(box->cmdOK.text(), "&OK");
  sim.clock().now = QDateTime(QDate(2026, 12, 4), QTime(7, 3, 0));
  // A second box is needed to see the new time. The date also shows that single digits get a
  // leading zero.
  EXPECT_EQ(Load()->lblDBCleanDate.text(), "at 07:03 on 12-04-2026");
}

// Mixed case in each text would show up any conversion to upper or lower case on the way to the
// labels.
TEST_F(AboutBoxTest, TheSystemLinesKeepTheirCase) {
  sim.system().operatingSystemName = "Debian GNU/Linux 12 (bookworm), X.Org 21.1.7";
  sim.system().windowsDirectory = "/home/Ann/.config/Tolvane/Desktop";
  sim.system().systemDirectory = "/usr/lib/X86_64-Linux-GNU";
  const auto box = Load();
  EXPECT_EQ(box->lblWinVer.text(), "Debian GNU/Linux 12 (bookworm), X.Org 21.1.7");
  EXPECT_EQ(box->lblWinDir.text(), "/home/Ann/.config/Tolvane/Desktop");
  EXPECT_EQ(box->lblWinSysDir.text(), "/usr/lib/X86_64-Linux-GNU");
  EXPECT_EQ(box->lblDBPath.text(), QDir::currentPath());
}

TEST_F(AboutBoxTest, RaisedBorderInsideTheBoxAndSunkenBorderAroundTheFrameLabel) {
  const auto box = Load();
  // grab() draws the box into an image without a window on the screen, so the pixels do not depend
  // on a desktop.
  const QImage image = box->grab().toImage();
  const QRgb highlight = colours::Highlight.rgb();
  const QRgb shadow = colours::Shadow.rgb();
  // The last column and row of the image, one less than its size.
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  // A raised border is light at the top and left and dark at the bottom and right. One pixel in
  // the middle of each side stands for the whole side, and two corners are checked as well.
  EXPECT_EQ(image.pixel(0, 0), highlight);
  EXPECT_EQ(image.pixel(right / 2, 0), highlight);
  EXPECT_EQ(image.pixel(0, bottom / 2), highlight);
  EXPECT_EQ(image.pixel(right / 2, bottom), shadow);
  EXPECT_EQ(image.pixel(right, bottom / 2), shadow);
  EXPECT_EQ(image.pixel(right, bottom), shadow) << "the corner closes";
  const QRect frame = box->lblBorder.geometry();
  // The sunken border has the colours the other way round and lies one pixel outside the label,
  // hence the minus one.
  EXPECT_EQ(image.pixel(frame.left() - 1, frame.top() - 1), shadow);
  EXPECT_EQ(image.pixel(frame.center().x(), frame.top() - 1), shadow);
  EXPECT_EQ(image.pixel(frame.left() - 1, frame.center().y()), shadow);
  // Top plus height is the first row below the label. QRect::bottom() would give the last row
  // inside it, one pixel too high; the same holds for the right side.
  EXPECT_EQ(image.pixel(frame.center().x(), frame.top() + frame.height()), highlight);
  EXPECT_EQ(image.pixel(frame.left() + frame.width(), frame.center().y()), highlight);
  EXPECT_EQ(image.pixel(frame.left() + frame.width(), frame.top() + frame.height()), highlight);
}

TEST_F(AboutBoxTest, OpeningHidesTheTipAndClosingRestartsItsTimer) {
  // Minus one cannot be a count, so a script that did not run fails the checks below.
  int hiddenBefore = -1;
  int restartedWhileShown = -1;
  // The script runs while the box counts as open, which lets it tell what happened before opening
  // from what happens after closing.
  sim.ui().modalScripts.push_back([&](QDialog& form) {
    hiddenBefore = host.hiddenTips;
    restartedWhileShown = host.startedTipTimers;
    EXPECT_EQ(form.objectName(), "frmAbout");
  });
  OpenAboutBox(host);
  EXPECT_EQ(hiddenBefore, 1);
  EXPECT_EQ(restartedWhileShown, 0);
  EXPECT_EQ(host.startedTipTimers, 1);
}

TEST_F(SysInfoStripTest, TheIconAndTheMenuEntryOpenTheAboutBoxModally) {
  ASSERT_TRUE(StartStrip());
  QLabel& icon = *form->infoToolbar->TolvaneIcon;
  const QPoint middle = icon.rect().center();
  // A click is sent as its two halves, so that the test can look at the state between press and
  // release.
  QMouseEvent press(QEvent::MouseButtonPress, middle, icon.mapToGlobal(middle), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, icon.mapToGlobal(middle), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&icon, &press);
  EXPECT_TRUE(sim.ui().modalForms.empty()) << "a press alone is no click";
  QCoreApplication::sendEvent(&icon, &release);
  ASSERT_EQ(sim.ui().modalForms.size(), 1u);
  EXPECT_EQ(sim.ui().modalForms.back(), "frmAbout");

  // Starts as true, so the check at the end fails if the script does not run at all.
  bool menuLoadedWhileShown = true;
  sim.ui().modalScripts.push_back(
      [&](QDialog&) { menuLoadedWhileShown = form->menuForm.IsLoaded(); });
  // Gets the menu form ready first, so that the command has something to close before the box
  // opens.
  form->RefreshMenuState();
  form->MenuCommand(entry::kAbout);
  ASSERT_EQ(sim.ui().modalForms.size(), 2u);
  EXPECT_EQ(sim.ui().modalForms.back(), "frmAbout");
  EXPECT_FALSE(menuLoadedWhileShown) << "the menu form is closed before the box opens";
}

}  // namespace
}  // namespace tolvane
