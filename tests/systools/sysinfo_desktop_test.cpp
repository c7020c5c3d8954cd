// SPDX-License-Identifier: GPL-3.0-or-later
// The system queries of this machine: their readings of the kernel's and the
// X server's texts, and the system-information window and the about box of
// the strip on a real X desktop, each line compared with what the machine's
// own tools say in the same test. Desktop cases skip without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "linux_system_queries.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "systools/about_box.h"
#include "x11_system_facts.h"

// Failures show texts as text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tolvane {
namespace {

using desktop::HasDisplay;
using desktop::RunTool;
using desktop::WaitFor;

// --- reading the kernel's and the server's texts ---

TEST(WinFlags, FollowTheMachineAndItsCoprocessor) {
  // The mode bits expected in every row, whatever the machine; the rows differ in the processor
  // and coprocessor bits.
  constexpr std::uint32_t kModes = WF_PMODE | WF_ENHANCED;
  const std::string withFpu =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: fpu vme de pse\n";
  // "fpux" begins with "fpu" but is another word, so a plain substring search would wrongly find a
  // coprocessor here.
  const std::string withoutFpu = "processor\t: 0\nflags\t\t: vme de pse fpux\n";
  const struct {
    const char* machine;
    // A reference to one of the two strings above, which must outlive the table.
    const std::string& cpuinfo;
    std::uint32_t flags;
  } cases[] = {
      {"x86_64", withFpu, kModes | WF_CPU486 | WF_80x87},
      {"x86_64", withoutFpu, kModes | WF_CPU486},
      {"i686", withFpu, kModes | WF_CPU486 | WF_80x87},
      {"i486", withoutFpu, kModes | WF_CPU486},
      {"i386", withFpu, kModes | WF_CPU386 | WF_80x87},
      {"aarch64", withFpu, kModes},
      {"i786", withFpu, kModes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    // The last two rows have the fpu flag and still expect the bare modes: a machine name that is
    // not recognised gets neither a processor bit nor WF_80x87.
    EXPECT_EQ(WinFlagsOf(c.machine, c.cpuinfo), c.flags);
  }
}

// Counting the fields: the pid is 1, the name in parentheses 2, the state S 3. The numbers 1 to 18
// are then fields 4 to 21, which makes 98765 field 22.
TEST(ProcessStat, StartTimeIsField22WhateverTheCommandName) {
  const std::string fields = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 98765 19 20";
  EXPECT_EQ(StartTicksOfStat("1234 (Xvfb)" + fields), 98765u);
  // The name may itself hold spaces and parentheses, so counting can start only after the last
  // closing parenthesis. Splitting at the first one would shift the fields.
  EXPECT_EQ(StartTicksOfStat("1234 (X (odd) server)" + fields), 98765u);
  // A line that ends before field 22 has no start time, and neither has an empty one.
  EXPECT_EQ(StartTicksOfStat("1234 (Xvfb) S 1 2 3"), std::nullopt);
  EXPECT_EQ(StartTicksOfStat(""), std::nullopt);
}

// The value may stand in double quotes, in single quotes or bare, and the NAME line must not be
// taken for PRETTY_NAME.
TEST(OsRelease, PrettyNameUnquoted) {
  EXPECT_EQ(
      PrettyNameOf("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
      "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(PrettyNameOf("PRETTY_NAME='Arch Linux'\n"), "Arch Linux");
  EXPECT_EQ(PrettyNameOf("PRETTY_NAME=Gentoo\n"), "Gentoo");
  // In the file the inner quotes are escaped with backslashes; they come out as plain quotes.
  EXPECT_EQ(PrettyNameOf("PRETTY_NAME=\"A \\\"quoted\\\" one\"\n"), "A \"quoted\" one");
  EXPECT_EQ(PrettyNameOf("NAME=Fedora\n"), std::nullopt);
  // An empty name counts as a missing one.
  EXPECT_EQ(PrettyNameOf("PRETTY_NAME=\"\"\n"), std::nullopt);
}

// X.Org packs its release into decimal digits: 12101007 is 1, 21, 01 and 007, read as 21.1.7 once
// the leading 1 is dropped. 12013000 is 1, 20, 13 and 000, and a last part of zero is left out.
TEST(WindowingRelease, XOrgDropsItsLeadingOne) {
  const WindowingRelease current = WindowingReleaseOf("The X.Org Foundation", 12101007, 11, 0);
  EXPECT_EQ(current.name, "X.Org");
  EXPECT_EQ(current.version, "21.1.7");
  EXPECT_EQ(current.major, 21u);
  EXPECT_EQ(current.minor, 1u);
  const WindowingRelease older = WindowingReleaseOf("The X.Org Foundation", 12013000, 11, 0);
  EXPECT_EQ(older.version, "20.13");
  EXPECT_EQ(older.major, 20u);
  EXPECT_EQ(older.minor, 13u);
  // Another vendor's number is shown as it stands, since its packing is unknown. Major and minor
  // then come from the last two arguments, 11 and 0.
  const WindowingRelease other = WindowingReleaseOf("Acme X", 4711, 11, 0);
  EXPECT_EQ(other.name, "Acme X");
  EXPECT_EQ(other.version, "4711");
  EXPECT_EQ(other.major, 11u);
  EXPECT_EQ(other.minor, 0u);
}

// An _XSETTINGS_SETTINGS property: a string setting, then integers.
std::string XSettingsBytes(bool msbFirst, int doubleClickTime) {
  std::string bytes;
  // Appends a number of the given size in the chosen byte order. As four bytes, 321 (0x141)
  // becomes 41 01 00 00 with the least significant byte first and 00 00 01 41 the other way round.
  auto card = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (msbFirst ? size - 1 - i : i);
      bytes += static_cast<char>(value >> shift & 0xFF);
    }
  };
  // Fills up to a multiple of four counted from the start of the property. That equals padding
  // each string by itself, because the header is twelve bytes and each setting starts on such a
  // boundary.
  auto pad = [&] {
    while (bytes.size() % 4) bytes += '\0';
  };
  // The first byte tells the reader which order the numbers after it use; three unused bytes
  // follow.
  bytes += static_cast<char>(msbFirst ? 1 : 0);
  bytes += std::string(3, '\0');
  card(7, 4);  // serial
  card(3, 4);  // settings
  // The part that settings of either type share after their type byte and unused byte: a two-byte
  // length, the name, its padding and a serial number. The length leaves out the padding.
  const auto name = [&](const std::string& text) {
    card(static_cast<std::uint32_t>(text.size()), 2);
    bytes += text;
    pad();
    card(0, 4);  // last change
  };
  // Type 1 is a string, type 0 an integer. Placing the string first means a reader must skip its
  // value and padding correctly to reach the integers.
  bytes += '\1';
  bytes += '\0';
  name("Net/ThemeName");
  card(6, 4);
  bytes += "Adwait";
  pad();
  bytes += '\0';
  bytes += '\0';
  name("Net/DoubleClickDistance");
  card(5, 4);
  bytes += '\0';
  bytes += '\0';
  // This setting comes last so that cutting bytes off the end damages its value and nothing else.
  name("Net/DoubleClickTime");
  card(static_cast<std::uint32_t>(doubleClickTime), 4);
  return bytes;
}

// Builds the same settings in both byte orders and expects the same numbers from each.
TEST(XSettings, IntegersInEitherByteOrder) {
  for (const bool msbFirst : {false, true}) {
    SCOPED_TRACE(msbFirst);
    const std::string bytes = XSettingsBytes(msbFirst, 321);
    EXPECT_EQ(XSettingsInteger(bytes, "Net/DoubleClickTime"), 321);
    EXPECT_EQ(XSettingsInteger(bytes, "Net/DoubleClickDistance"), 5);
    // The setting exists but holds a string, so there is no integer to give.
    EXPECT_EQ(XSettingsInteger(bytes, "Net/ThemeName"), std::nullopt);
    // Two of the value's four bytes are missing. The result must be nothing, not a number made
    // from the remaining half.
    EXPECT_EQ(XSettingsInteger(bytes.substr(0, bytes.size() - 2), "Net/DoubleClickTime"),
              std::nullopt);
  }
}

// --- the machine's own tools ---

QString ToolText(const QString& program, const QStringList& arguments) {
  return RunTool(program, arguments).text;
}

// The first match in the text, with ^ and $ matching at every line. Without a match the result is
// an empty string, which callers test for or which converts to the number 0.
QString Captured(const QString& text, const QString& pattern, int group = 1) {
  const auto match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
  return match.hasMatch() ? match.captured(group) : QString();
}

// A value of /proc/meminfo in kB. The name is anchored at the start of a line and ended by its
// colon, so "SwapFree" cannot match part of a longer name. An unreadable file and a missing line
// both give 0.
std::uint64_t MeminfoKb(const QString& name) {
  QFile file("/proc/meminfo");
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return Captured(QString::fromLatin1(file.readAll()), "^" + name + ":\\s+(\\d+) kB").toULongLong();
}

// The seconds the X server of $DISPLAY has run, from ss and ps: the process
// that listens on the display's socket.
std::optional<long> ServerSecondsRunning() {
  // Only a local display is accepted: ":1" and ":1.0" both give 1, while "host:0" gives nothing,
  // because its server would not be a process of this machine.
  const QString display = Captured(qEnvironmentVariable("DISPLAY"), "^:(\\d+)");
  if (display.isEmpty()) return std::nullopt;
  const QString sockets = ToolText("ss", {"-xlp"});
  // The white space after the number keeps display 1 from matching the socket X10. The process id
  // is found only if ss may see who owns the socket.
  const QString pid = Captured(sockets, "/tmp/\\.X11-unix/X" + display + "\\s.*pid=(\\d+)");
  if (pid.isEmpty()) return std::nullopt;
  bool number = false;
  // "etimes=" asks for the elapsed seconds without a heading. If the process is gone the text is
  // empty, the conversion fails and nothing is returned.
  const long seconds = ToolText("ps", {"-o", "etimes=", "-p", pid}).trimmed().toLong(&number);
  return number ? std::optional<long>(seconds) : std::nullopt;
}

// The pointer mapping as `xmodmap -pp` lists it, for `xmodmap -e 'pointer = ...'`.
QString PointerMapping() {
  QStringList codes;
  // Matches the table rows, which hold just two numbers, and passes over the heading lines. The
  // second number is the code assigned to the button.
  const QRegularExpression row("^\\s+\\d+\\s+(\\d+)\\s*$", QRegularExpression::MultilineOption);
  for (auto it = row.globalMatch(ToolText("xmodmap", {"-pp"})); it.hasNext();)
    codes << it.next().captured(1);
  return codes.join(' ');
}

QString Artefacts() {
  // The directory comes from the build and is created on first use, parents included.
  const QString directory = QStringLiteral(TOLVANE_TEST_ARTEFACTS);
  QDir().mkpath(directory);
  return directory;
}

// Whether the screen shows the window as it draws itself now.
bool ShowsOnScreen(QWidget& window) {
  // The client area in screen coordinates; the frame is left out because the window does not draw
  // it itself.
  const QPoint at = window.mapToGlobal(QPoint(0, 0));
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(0, at.x(), at.y(), window.width(), window.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  // Both images are brought to the same format first, so that a difference in alpha or depth does
  // not count. The comparison is exact: one pixel covered by another window makes it false.
  return shown == window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The window in its frame, once the screen shows it as it is now.
bool SaveScreenshot(QWidget& window, const QString& name) {
  // Without this wait the picture could show a window not yet painted, or the page before. The
  // result is false on a timeout and also when the file cannot be saved.
  if (!WaitFor([&] { return ShowsOnScreen(window); })) return false;
  const QRect frame = window.frameGeometry();
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .save(Artefacts() + '/' + name);
}

bool IsViewable(const QWidget& window) {
  return desktop::IsViewable(static_cast<std::uint32_t>(window.winId()));
}

// The strip of this process on the Linux platform, with a home of its own
// whose System.ini is the one the platform writes from this machine.
class SysInfoDesktop : public testing::Test {
 protected:
  // The order of these members matters: they are destroyed from the last to the first, so the form
  // goes before the platform it refers to, and both before the environment and the home.
  desktop::TolvaneHome home;
  desktop::ScopedEnvironment environment;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<SysForm> form;

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    // Removes the System.ini in the prepared home. It has to be gone before the platform is made,
    // so that the platform writes one describing this machine.
    QFile::remove(home.Path() + "/config/tolvane/desktop/System.ini");
    // Must come before MakeRealPlatform, so that the platform finds this home and not the user's
    // own.
    home.UseInThisProcess(environment);
    platform = std::make_unique<Platform>(MakeRealPlatform());
    form = std::make_unique<SysForm>(*platform);
    ASSERT_TRUE(form->StartUp());
    ASSERT_TRUE(WaitFor([&] { return IsViewable(*form); }));
    // Without a CD drive the strip starts on the first toolbar.
    form->ShowToolbar(kInfoToolbar);
  }
  // The form refers to the platform, so it goes first. After a skip both pointers are still null
  // and resetting them does nothing.
  void TearDown() override {
    form.reset();
    platform.reset();
  }
  // The caption of one line of the window. The window must have been opened once, as sysInfo is
  // not checked here.
  QString Line(const char* name) {
    return form->sysInfo->Line(QString::fromLatin1(name)).caption();
  }
  bool Checked() {
    // The check mark is brought up to date before it is read.
    form->RefreshMenuState();
    return form->menuForm.Entry(entry::kSystemInformation).isChecked();
  }
  QPoint OnScreen(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }
  // A real click at the widget's middle through the X server, so the widget must be on screen and
  // uncovered.
  bool Click(const QWidget& widget) {
    const QPoint at = OnScreen(widget);
    return desktop::ClickAt(at.x(), at.y());
  }
};

// Opens the window with a real click, compares its lines with what the tools print, saves both
// pages and closes it with the same button.
TEST_F(SysInfoDesktop, TheButtonOpensAndClosesTheWindowAndItsLinesAreTrueOfThisMachine) {
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  ASSERT_TRUE(Click(*form->Button.at(button::kSystemInformation)));
  ASSERT_TRUE(WaitFor([&] { return form->sysInfo && IsViewable(*form->sysInfo); }));
  EXPECT_TRUE(Checked());
  // On 3.1 and later the window stays above the others.
  const auto window = static_cast<std::uint32_t>(form->sysInfo->winId());
  EXPECT_TRUE(WaitFor([&] { return desktop::HasNetWmState(window, "_NET_WM_STATE_ABOVE"); }))
      << desktop::Xprop(window, "_NET_WM_STATE").toStdString();
  // Reads everything again now, so that the memory and time lines are nearly as fresh as the tool
  // readings they are compared with.
  form->sysInfo->BuildSystemReport();

  const QString xdpyinfo = ToolText("xdpyinfo", {});
  EXPECT_EQ(Line("VideoRes"), "Video Resolution is " +
                                  Captured(xdpyinfo, "dimensions:\\s+(\\d+)x\\d+ pixels") + " x " +
                                  Captured(xdpyinfo, "dimensions:\\s+\\d+x(\\d+) pixels"));
  const int depth = Captured(xdpyinfo, "depth of root window:\\s+(\\d+) planes").toInt();
  ASSERT_GT(depth, 0);
  // Two to the power of the depth: 24 planes give 16777216. The 64-bit shift still holds at depth
  // 32.
  EXPECT_EQ(Line("NoofColours"),
            "A Palette of " + QString::number(1LL << depth) + " colours is available");
  const QString xorg = Captured(xdpyinfo, "X\\.Org version: 1\\.(\\d+\\.\\d+)");
  if (!xorg.isEmpty()) {
    EXPECT_EQ(Line("WinVersion"), "Windows Version  " + xorg + " detected");
  }

  // The first two numbers of the kernel release: "6.1.0-18-amd64" is expected as DOS version 6.1.
  const QString kernel = Captured(ToolText("uname", {"-r"}), "^(\\d+\\.\\d+)");
  EXPECT_EQ(Line("DosVer"), "DOS Version  " + kernel + " detected");

  const QString machine = ToolText("uname", {"-m"}).trimmed();
  QFile cpuinfo("/proc/cpuinfo");
  ASSERT_TRUE(cpuinfo.open(QIODevice::ReadOnly));
  const bool fpu = QRegularExpression("^flags\\s*:.*\\bfpu\\b", QRegularExpression::MultilineOption)
                       .match(QString::fromLatin1(cpuinfo.readAll()))
                       .hasMatch();
  if (machine == "x86_64") {
    EXPECT_EQ(Line("CPU"), fpu ? "80486 (or higher) Processor detected with internal or external "
                                 "coprocessor."
                               : "80486 (or higher) Processor detected with no coprocessor");
  }
  EXPECT_EQ(Line("WinMod"), "Windows is in 386 Enhanced Mode With no EMS Frame");

  // Memory moves while we look: within a sixteenth, or 64 MiB.
  const QString free =
      Captured(Line("FreeMem"), "^(\\d+) bytes of Real and Virtual memory is currently available$");
  ASSERT_FALSE(free.isEmpty()) << Line("FreeMem").toStdString();
  const double shown = free.toDouble();
  // The file counts in kB, the window in bytes. Free swap belongs to the sum because the line
  // speaks of virtual memory too.
  const double available = (MeminfoKb("MemAvailable") + MeminfoKb("SwapFree")) * 1024.0;
  // With 8 GiB available the allowed difference is 512 MiB; below 1 GiB a sixteenth would be under
  // 64 MiB, and the fixed bound takes over.
  EXPECT_NEAR(shown, available, std::max(available / 16, 64.0 * 1024 * 1024));

  const QString running =
      Captured(Line("CurrentTime"), "^Windows started (\\d+) milliseconds ago$");
  ASSERT_FALSE(running.isEmpty()) << Line("CurrentTime").toStdString();
  const auto serverSeconds = ServerSecondsRunning();
  ASSERT_TRUE(serverSeconds.has_value()) << "ss and ps name no X server for $DISPLAY";
  // The window counts milliseconds and ps whole seconds, and the two are read at different
  // moments, hence the two seconds allowed.
  EXPECT_NEAR(running.toDouble() / 1000, static_cast<double>(*serverSeconds), 2.0);

  // The lines of System.ini as the platform wrote it for this desktop.
  EXPECT_TRUE(Line("VideoDriver").contains(Captured(xdpyinfo, "dimensions:\\s+(\\d+x\\d+) pixels")))
      << Line("VideoDriver").toStdString();
  // Expects Openbox to be the window manager of the desktop the test runs on.
  EXPECT_EQ(Line("ShellProg"), "Windows is using 'Openbox' as it's Shell");
  EXPECT_TRUE(Line("SystemDriver").endsWith("' Computer reported"));
  ASSERT_TRUE(SaveScreenshot(*form->sysInfo, "system-information.png"));
  form->sysInfo->CmdMore.click();
  ASSERT_TRUE(SaveScreenshot(*form->sysInfo, "system-information-page-2.png"));

  ASSERT_TRUE(Click(*form->Button.at(button::kSystemInformation)));
  // Closing hides the window and keeps the object, so sysInfo can still be used here.
  EXPECT_TRUE(WaitFor([&] { return !IsViewable(*form->sysInfo); }));
  EXPECT_EQ(form->SysInfoShown, kFalse);
  EXPECT_FALSE(Checked());
}

// Changes the pointer mapping of the real X server for a moment, so the old mapping is read first
// and put back before the result is judged.
TEST_F(SysInfoDesktop, SwappedPointerButtonsReadAsALeftHandedMouse) {
  form->ToggleSysInfo();
  ASSERT_TRUE(WaitFor([&] { return IsViewable(*form->sysInfo); }));
  if (Line("Buttons") == "No mouse detected") {
    EXPECT_EQ(Line("MouseDriver"), "No Mouse Driver Active");
    GTEST_SKIP() << "this X server has no pointing device";
  }
  EXPECT_EQ(Line("Buttons"), "Right-handed mouse detected");
  const QString original = PointerMapping();
  ASSERT_FALSE(original.isEmpty());
  // Exchanges the first and third button, which is what makes a mouse left-handed.
  ASSERT_EQ(RunTool("xmodmap", {"-e", "pointer = 3 2 1"}).status, 0);
  form->sysInfo->Refresh.click();
  const QString swapped = Line("Buttons");
  // Restored before the EXPECT lines, so that a wrong caption does not leave the desktop with
  // swapped buttons.
  RunTool("xmodmap", {"-e", "pointer = " + original});
  EXPECT_EQ(swapped, "Left-handed mouse detected");
  EXPECT_EQ(PointerMapping(), original);
}

TEST_F(SysInfoDesktop, TheDoubleClickSpeedIsTheDesktopsSetting) {
  // Plays the settings manager of the desktop. It must stay connected until the line has been
  // read, since the X server drops a client's windows and selections when it leaves.
  desktop::OtherProgram manager;
  ASSERT_TRUE(manager.Connected());
  const xcb_window_t owner = manager.CreateWindow();
  const std::string settings = XSettingsBytes(false, 345);
  // The settings are written before the selection is taken, so whoever finds the owner also finds
  // its settings.
  manager.SetText(owner, "_XSETTINGS_SETTINGS", "_XSETTINGS_SETTINGS", settings);
  // The selection is named after the screen: ":0.1" gives _XSETTINGS_S1, and ":0", which names no
  // screen, gives _XSETTINGS_S0.
  const QString screen = Captured(qEnvironmentVariable("DISPLAY"), "\\.(\\d+)$");
  manager.OwnSelection(owner, "_XSETTINGS_S" + (screen.isEmpty() ? "0" : screen.toStdString()));
  form->ToggleSysInfo();
  EXPECT_EQ(Line("clkSpeed"), "Mouse double-click speed is 345 milliseconds");
}

TEST_F(SysInfoDesktop, TheAboutBoxNamesThisSystem) {
  QFile osRelease("/etc/os-release");
  ASSERT_TRUE(osRelease.open(QIODevice::ReadOnly));
  // The name without its double quotes, which are optional in this file.
  const QString pretty =
      Captured(QString::fromUtf8(osRelease.readAll()), "^PRETTY_NAME=\"?([^\"\\n]*)\"?$");
  // The full version after the leading 1, such as 21.1.7; the about box shows more of it than the
  // two parts in the system-information window.
  const QString xorg = Captured(ToolText("xdpyinfo", {}), "X\\.Org version: 1\\.([\\d.]+)");
  // Copies of what the box showed, because the checks run after it has closed.
  struct Seen {
    QString system, systemDirectory, windowsDirectory, path, freeMemory;
    bool viewable = false, screenshot = false;
  } seen;
  // The box is modal: look at it from inside its own event loop, once it is there.
  QTimer lookForTheBox;
  lookForTheBox.setInterval(20);
  QObject::connect(&lookForTheBox, &QTimer::timeout, [&] {
    auto* box = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before the wait below, so that a wait that runs events cannot enter this handler a
    // second time.
    lookForTheBox.stop();
    seen.viewable = WaitFor([&] { return IsViewable(*box); });
    seen.system = box->lblWinVer.text();
    seen.systemDirectory = box->lblWinSysDir.text();
    seen.windowsDirectory = box->lblWinDir.text();
    seen.path = box->lblDBPath.text();
    seen.freeMemory = box->lblTotalFreeMem.text();
    seen.screenshot = seen.viewable && SaveScreenshot(*box, "about-box.png");
    // Ends the box's modal loop. Without it the loop would go on and the test would not finish.
    box->cmdOK.click();
  });
  // Started before the click, because once the box is open only its own event loop runs, and the
  // timer has to fire inside that.
  lookForTheBox.start();
  ASSERT_EQ(form->FrontToolbar(), kInfoToolbar);
  ASSERT_TRUE(Click(*form->infoToolbar->TolvaneIcon));
  ASSERT_TRUE(WaitFor([&] { return seen.viewable; }));
  EXPECT_TRUE(seen.screenshot);
  EXPECT_EQ(seen.system, pretty + ", X.Org " + xorg);
  // The C library shows that this really is the directory of the system's libraries, whichever
  // path the distribution uses.
  EXPECT_TRUE(QFileInfo::exists(seen.systemDirectory + "/libc.so.6"))
      << seen.systemDirectory.toStdString();
  EXPECT_EQ(seen.windowsDirectory, home.Path() + "/config/tolvane/desktop");
  EXPECT_EQ(seen.path, QDir::currentPath());
  // Turns a text such as "5,120K" back into the number 5120.
  const double freeKb = QString(seen.freeMemory).remove(',').remove('K').toDouble();
  const double availableKb = MeminfoKb("MemAvailable") + MeminfoKb("SwapFree");
  // The same bounds as for the window's memory line, here in kB: 65536 kB are 64 MiB.
  EXPECT_NEAR(freeKb, availableKb, std::max(availableKb / 16, 65536.0));
}

}  // namespace
}  // namespace tolvane
