// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 and Linux adapters on a real X server with a window manager,
// checked with the desktop's own tools (xprop, wmctrl, xdpyinfo, xset ...).
// The cases that need a display skip without one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_directory.h"
#include "desktop_tools.h"
#include "linux_shell.h"
#include "linux_system_queries.h"
#include "profile_engine.h"
#include "x11_connection.h"
#include "x11_keyboard_state.h"
#include "x11_window_services.h"

namespace tolvane {
namespace {

// --- tools ---

using desktop::HasDisplay;
using desktop::HasNetWmState;
using desktop::HexWindowId;
using desktop::ManagedWindowTitled;
using desktop::NetWmStates;
using desktop::OtherProgram;
using desktop::RunTool;
using desktop::ScopedEnvironment;
using desktop::ScopedWorkspaces;
using desktop::WaitFor;
using desktop::WmState;
using desktop::Xprop;
using desktop::XpropBytes;

// A number list property as xprop shows it ("0, 0, 0, 40"), empty when absent.
QString CardinalList(std::uint32_t window, const QString& property) {
  // Cuts the xprop line at its first '=', so "_NET_WM_STRUT(CARDINAL) = 0, 0, 0, 40" gives "0, 0,
  // 0, 40". A "not found" line has no '=' and gives an empty string, which the tests read as
  // "property removed".
  const QString text = Xprop(window, property);
  const auto equals = text.indexOf('=');
  return equals < 0 ? QString() : text.mid(equals + 1).trimmed();
}

// A field stays 0 when xdpyinfo does not print its line. The tests lean on that: they assert a
// positive height or dpi before calculating with it, and take xorgMajor 0 to mean a server that is
// not X.Org.
struct XdpyInfo {
  int width = 0, height = 0, dpiX = 0, dpiY = 0, protocolMajor = 0, protocolMinor = 0;
  int xorgMajor = 0, xorgMinor = 0;
};

// The four patterns are matched independently, so a missing line leaves its own fields at 0 and
// does not disturb the others.
XdpyInfo ReadXdpyInfo() {
  const QString text = RunTool("xdpyinfo", {}).text;
  XdpyInfo info;
  if (auto m = QRegularExpression("dimensions:\\s+(\\d+)x(\\d+) pixels").match(text);
      m.hasMatch()) {
    info.width = m.captured(1).toInt();
    info.height = m.captured(2).toInt();
  }
  if (auto m = QRegularExpression("resolution:\\s+(\\d+)x(\\d+) dots").match(text); m.hasMatch()) {
    info.dpiX = m.captured(1).toInt();
    info.dpiY = m.captured(2).toInt();
  }
  if (auto m = QRegularExpression("version number:\\s+(\\d+)\\.(\\d+)").match(text); m.hasMatch()) {
    info.protocolMajor = m.captured(1).toInt();
    info.protocolMinor = m.captured(2).toInt();
  }
  if (auto m = QRegularExpression("X\\.Org version: 1\\.(\\d+)\\.(\\d+)").match(text);
      m.hasMatch()) {
    info.xorgMajor = m.captured(1).toInt();
    info.xorgMinor = m.captured(2).toInt();
  }
  return info;
}

// There are 1440 twips to an inch, so 96 dpi gives 15. lround takes halves away from zero: 192 dpi
// is 7.5 and becomes 8. Beyond 2880 dpi the quotient rounds to 0, and the lower bound of 1
// applies. The dpi must not be 0.
int Twips(int dpi) { return std::max(1, static_cast<int>(std::lround(1440.0 / dpi))); }

// Client geometry and frame, as the window manager has placed the window.
int FrameBottom(std::uint32_t window) {
  const auto client = desktop::WindowGeometry(HexWindowId(window));
  const QStringList extents = CardinalList(window, "_NET_FRAME_EXTENTS").split(',');
  // An absent property splits into a single empty piece, not four, and so ends here. The -1 can't
  // pass for a real position: one caller asks for a bottom above 0, the other for one beyond the
  // band's upper edge.
  if (!client || extents.size() != 4) return -1;
  // _NET_FRAME_EXTENTS lists left, right, top, bottom, so index 3 is the border below the client.
  // A client at y 20 with height 700 and extents "1, 1, 20, 5" ends at 725.
  return client->y + client->height + extents[3].trimmed().toInt();
}

// --- initialisation files ---

std::vector<std::string> KeysOf(ProfileEngine& engine, const std::string& file,
                                const std::string& section) {
  std::string buffer;
  // Asking without a key yields the section's key names, each ended by a NUL: "shell" and "aspect"
  // come back as 13 characters. The returned length bounds the loop below, because the NULs inside
  // the buffer are data here.
  const int length = engine.GetPrivateProfileString(section, std::nullopt, "", buffer, 65536, file);
  std::vector<std::string> keys;
  std::string key;
  for (int i = 0; i < length; ++i) {
    if (buffer[i] == '\0') {
      keys.push_back(key);
      key.clear();
    } else {
      key += buffer[i];
    }
  }
  return keys;
}

std::optional<std::string> ValueOf(ProfileEngine& engine, const std::string& file,
                                   const std::string& section, const std::string& key) {
  // Looks the key up in the section's list first, since a read with "" as default can't tell a
  // missing key from an empty value. The search compares exactly, so a key written in other letter
  // case counts as missing.
  const auto keys = KeysOf(engine, file, section);
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
  std::string buffer;
  engine.GetPrivateProfileString(section, key, "", buffer, 65536, file);
  return buffer;
}

// Hidden entries are included so that a leftover temporary or dot file fails a comparison, and
// sorting by name lets the tests compare with a fixed list.
QStringList DirectoryEntries(const QString& path) {
  return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that can't be opened reads as empty, so a comparison with non-empty expected bytes also
// proves that the file is there.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file and succeeds only if QFile took every byte. It does not create the
// directory, which has to exist already.
bool WriteContents(const QString& path, const QByteArray& contents) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(contents) == contents.size();
}

// --- fixtures ---

class Desktop : public testing::Test {
 protected:
  // After a skip or a fatal failure here gtest does not run the test body, so the cases can use
  // the three members without checking them for null. A derived SetUp still continues after this
  // one returns and has to check for itself.
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    connection_ = X11Connection::Open();
    ASSERT_NE(connection_, nullptr);
    windows_ = std::make_unique<X11WindowServices>(connection_);
    other_ = std::make_unique<OtherProgram>();
    ASSERT_TRUE(other_->Connected());
  }

  // A window of another program, shown and managed by the window manager.
  xcb_window_t ManagedWindow(const std::string& title) {
    // Waits for WM_STATE because mapping only asks for the window to be shown; the window manager
    // takes it over some time later. If that does not happen the test is marked as failed but goes
    // on with the returned window. Destroying the window is left to the test.
    const xcb_window_t window = other_->CreateTitledWindow(title);
    other_->Map(window);
    EXPECT_TRUE(WaitFor([&] { return WmState(window) == "Normal"; }))
        << "the window manager did not manage " << title;
    return window;
  }

  // Shared, because the window services, the keyboard state and the system queries of the tests
  // are all constructed on this one connection.
  std::shared_ptr<X11Connection> connection_;
  std::unique_ptr<X11WindowServices> windows_;
  std::unique_ptr<OtherProgram> other_;
};

// With both flags set, the four zeros the tests pass as position and size carry no meaning.
// Leaving out either flag turns the call into a move or a resize, which the table of stacking
// requests expects to be refused.
constexpr unsigned kStackingOnly = SWP_NOMOVE | SWP_NOSIZE;

// --- stay on top ---

TEST_F(Desktop, StayOnTopSetsAndClearsAboveOnWindowsBeforeAndAfterTheyAreManaged) {
  // The two passes need different work under EWMH: a client writes _NET_WM_STATE itself while its
  // window is unmapped, but has to ask the window manager through the root window once the window
  // is managed.
  for (const bool mapFirst : {false, true}) {
    SCOPED_TRACE(mapFirst ? "managed window" : "window not yet mapped");
    const xcb_window_t window =
        mapFirst ? ManagedWindow("on-top managed") : other_->CreateTitledWindow("on-top unmapped");

    ASSERT_TRUE(windows_->SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kStackingOnly));
    // Polled, because for a managed window the property changes only when the window manager has
    // handled the request, after SetWindowPos has returned.
    EXPECT_TRUE(WaitFor([&] { return HasNetWmState(window, "_NET_WM_STATE_ABOVE"); }));
    if (!mapFirst) {
      // The window manager takes the state over when it starts managing the window.
      other_->Map(window);
      ASSERT_TRUE(WaitFor([&] { return WmState(window) == "Normal"; }));
      EXPECT_TRUE(HasNetWmState(window, "_NET_WM_STATE_ABOVE"));
    }

    ASSERT_TRUE(windows_->SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kStackingOnly));
    EXPECT_TRUE(WaitFor([&] { return !HasNetWmState(window, "_NET_WM_STATE_ABOVE"); }));
    other_->Destroy(window);
  }
}

TEST_F(Desktop, SetWindowPosServesOnlyTheStackingRequestsOfStayOnTop) {
  const xcb_window_t live = ManagedWindow("stacking");
  const xcb_window_t gone = other_->CreateTitledWindow("gone");
  other_->Destroy(gone);
  // The order of the rows matters. "not topmost" follows "topmost" and leaves the live window
  // without the above state, which the refused rows after it then expect to find unchanged. The id
  // in the last row is wider than the 32 bits of an X id; cut down to them it would be 0.
  const struct {
    const char* name;
    HWND window;
    HWND insertAfter;
    unsigned flags;
    bool served;
  } cases[] = {
      {"topmost", live, HWND_TOPMOST, kStackingOnly, true},
      {"not topmost", live, HWND_NOTOPMOST, kStackingOnly, true},
      {"HWND_TOP", live, 0, kStackingOnly, false},
      {"HWND_BOTTOM", live, 1, kStackingOnly, false},
      {"after another window", live, gone, kStackingOnly, false},
      {"with a move", live, HWND_TOPMOST, SWP_NOSIZE, false},
      {"with a resize", live, HWND_TOPMOST, SWP_NOMOVE, false},
      {"a window that has gone", gone, HWND_TOPMOST, kStackingOnly, false},
      {"no window", 0, HWND_TOPMOST, kStackingOnly, false},
      {"not an X window id", HWND{1} << 40, HWND_TOPMOST, kStackingOnly, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_->SetWindowPos(c.window, c.insertAfter, 0, 0, 0, 0, c.flags), c.served);
    if (c.served) {
      const bool above = c.insertAfter == HWND_TOPMOST;
      EXPECT_TRUE(WaitFor([&] { return HasNetWmState(live, "_NET_WM_STATE_ABOVE") == above; }));
    } else {
      // The live window is checked even when the row names another one, so a refused request must
      // not have landed on it either.
      EXPECT_FALSE(HasNetWmState(live, "_NET_WM_STATE_ABOVE"));
    }
  }
}

// The program's own strip is a Qt window: Qt maps it before stay-on-top is
// applied, and must not drop the state when the strip is iconified and restored.
TEST_F(Desktop, OwnQtStripKeepsStayOnTopThroughIconifyAndRestore) {
  QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint);
  strip.setWindowTitle("Tolvane");
  strip.setGeometry(0, 700, 600, 28);
  strip.show();
  // On the xcb platform Qt's window id is the X window id, so the adapter and the xprop helpers
  // can address the widget directly.
  const auto window = static_cast<xcb_window_t>(strip.winId());
  ASSERT_TRUE(WaitFor([&] { return WmState(window) == "Normal"; }));
  ASSERT_TRUE(windows_->SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kStackingOnly));
  ASSERT_TRUE(WaitFor([&] { return HasNetWmState(window, "_NET_WM_STATE_ABOVE"); }));

  // The strip is iconified once from outside, through the window services, and once by Qt itself.
  // The two take different paths through Qt, and the above state has to survive both.
  const struct {
    const char* name;
    std::function<void()> minimise;
    std::function<void()> restore;
  } ways[] = {
      {"window services", [&] { windows_->SetWindowState(window, WindowState::Minimised); },
       [&] { windows_->SetWindowState(window, WindowState::Normal); }},
      {"Qt", [&] { strip.showMinimized(); }, [&] { strip.showNormal(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    way.minimise();
    // Waits for the server and for Qt's own view of the window. Without the second condition the
    // restore could start while Qt still believes that the strip is shown.
    EXPECT_TRUE(WaitFor([&] { return WmState(window) == "Iconic" && strip.isMinimized(); }));
    EXPECT_EQ(windows_->GetWindowState(window), WindowState::Minimised);
    EXPECT_TRUE(HasNetWmState(window, "_NET_WM_STATE_ABOVE"));

    way.restore();
    EXPECT_TRUE(WaitFor([&] { return WmState(window) == "Normal" && !strip.isMinimized(); }));
    EXPECT_EQ(windows_->GetWindowState(window), WindowState::Normal);
    // Whatever Qt does about the restore, it does in the next moments.
    EXPECT_FALSE(WaitFor([&] { return !HasNetWmState(window, "_NET_WM_STATE_ABOVE"); }, 1000));
  }
}

// --- window states ---

TEST_F(Desktop, WindowStateCommandsReachTheWindowManagerAndReadBack) {
  const xcb_window_t window = ManagedWindow("states");
  const QString maxV = "_NET_WM_STATE_MAXIMIZED_VERT";
  const QString maxH = "_NET_WM_STATE_MAXIMIZED_HORZ";
  const QString hidden = "_NET_WM_STATE_HIDDEN";
  // Each step starts from the state the one before left, so the order is part of the test. The
  // third restores a window that was maximised before it was iconified and must clear both
  // maximised atoms; the fifth maximises straight from iconic. The second lists no absent atoms,
  // as the maximised ones may stay on a window iconified from that state.
  const struct {
    WindowState target;
    const char* wmState;
    std::set<QString> present;
    std::set<QString> absent;
  } steps[] = {
      {WindowState::Maximised, "Normal", {maxV, maxH}, {hidden}},
      {WindowState::Minimised, "Iconic", {hidden}, {}},
      {WindowState::Normal, "Normal", {}, {maxV, maxH, hidden}},
      {WindowState::Minimised, "Iconic", {hidden}, {maxV, maxH}},
      {WindowState::Maximised, "Normal", {maxV, maxH}, {hidden}},
      {WindowState::Normal, "Normal", {}, {maxV, maxH, hidden}},
  };
  int stepNumber = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++stepNumber));
    windows_->SetWindowState(window, step.target);
    // Both properties are read afresh in each poll and have to fit together in the same one, since
    // the window manager may update them one after the other.
    EXPECT_TRUE(WaitFor([&] {
      const auto states = NetWmStates(window);
      for (const auto& atom : step.present) {
        if (!states.count(atom)) return false;
      }
      for (const auto& atom : step.absent) {
        if (states.count(atom)) return false;
      }
      return WmState(window) == step.wmState;
    })) << "WM_STATE "
        << WmState(window).toStdString();
    EXPECT_EQ(windows_->GetWindowState(window), step.target);
  }
}

TEST_F(Desktop, WindowStateReadsWmStateAndNetWmState) {
  // These are the ICCCM values of the first field of WM_STATE, NormalState and IconicState.
  const std::uint32_t normal = 1;
  const std::uint32_t iconic = 3;
  // The rows fix the order of precedence: iconic or hidden wins over maximised, and maximised
  // needs both directions. In the "maximised" row another atom stands between the two, so the
  // whole list has to be searched, not just its start.
  const struct {
    const char* name;
    std::optional<std::uint32_t> wmState;
    std::vector<std::string> netStates;
    WindowState expected;
  } cases[] = {
      {"no state at all", std::nullopt, {}, WindowState::Normal},
      {"iconic", iconic, {}, WindowState::Minimised},
      {"hidden", normal, {"_NET_WM_STATE_HIDDEN"}, WindowState::Minimised},
      {"maximised one way", normal, {"_NET_WM_STATE_MAXIMIZED_VERT"}, WindowState::Normal},
      {"maximised",
       normal,
       {"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MAXIMIZED_VERT"},
       WindowState::Maximised},
      {"maximised and iconic",
       iconic,
       {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
       WindowState::Minimised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Never mapped, so the window manager leaves its properties alone.
    const xcb_window_t window = other_->CreateTitledWindow(c.name);
    // WM_STATE has two fields, the state and the icon window; the 0 says that there is no icon
    // window.
    if (c.wmState) other_->SetProperty(window, "WM_STATE", "WM_STATE", {*c.wmState, 0});
    std::vector<std::uint32_t> atoms;
    for (const auto& name : c.netStates) atoms.push_back(other_->Atom(name));
    other_->SetProperty(window, "_NET_WM_STATE", "ATOM", atoms);
    EXPECT_EQ(windows_->GetWindowState(window), c.expected);
    other_->Destroy(window);
  }
}

// --- the reserved band ---

TEST_F(Desktop, BottomEdgeReservationKeepsMaximisedWindowsOffTheBand) {
  const XdpyInfo screen = ReadXdpyInfo();
  ASSERT_GT(screen.height, 0);
  const xcb_window_t strip = ManagedWindow("band");
  // The end column is inclusive, hence the width less one: on a screen 1280 wide the band covers
  // columns 0 to 1279.
  const ScreenEdgeReservation band{40, 0, screen.width - 1};
  windows_->ReserveBottomEdge(strip, band);
  // _NET_WM_STRUT_PARTIAL holds the widths for left, right, top and bottom, then a start and end
  // for each edge in the same order. The bottom band therefore fills the fourth value and the last
  // two. The older _NET_WM_STRUT has just the four widths and is set too, for window managers that
  // know no other.
  EXPECT_TRUE(WaitFor([&] {
    return CardinalList(strip, "_NET_WM_STRUT_PARTIAL") ==
               QStringLiteral("0, 0, 0, %1, 0, 0, 0, 0, 0, 0, %2, %3")
                   .arg(band.thickness)
                   .arg(band.startX)
                   .arg(band.endX) &&
           CardinalList(strip, "_NET_WM_STRUT") ==
               QStringLiteral("0, 0, 0, %1").arg(band.thickness);
  }));

  QProcess xterm;
  // The process id in the title keeps the search below from finding an xterm of another test run
  // on the same display.
  const QString title = QStringLiteral("band-xterm-%1").arg(QCoreApplication::applicationPid());
  xterm.start("xterm", {"-T", title, "-geometry", "40x10+0+0"});
  ASSERT_TRUE(xterm.waitForStarted());
  std::uint32_t terminal = 0;
  ASSERT_TRUE(WaitFor([&] {
    terminal = ManagedWindowTitled(title).value_or(0);
    return terminal != 0;
  }));
  // With -i wmctrl takes the window by its id and not by title. Both directions are asked for in
  // one request, so the terminal is maximised in a single step.
  RunTool("wmctrl", {"-i", "-r", HexWindowId(terminal), "-b", "add,maximized_vert,maximized_horz"});
  // The frame counts, not just the client: on a screen 800 high with a band of 40 its bottom may
  // lie at 760 at most. The test for a positive bottom rules out the -1 that FrameBottom gives
  // when it can't read the window.
  EXPECT_TRUE(WaitFor([&] {
    const int bottom = FrameBottom(terminal);
    return HasNetWmState(terminal, "_NET_WM_STATE_MAXIMIZED_VERT") && bottom > 0 &&
           bottom <= screen.height - band.thickness;
  })) << "frame bottom "
      << FrameBottom(terminal);

  // An empty reservation has to delete both properties. Zeros written in their place would read
  // back as "0, 0, 0, 0" and fail the check for an empty list.
  windows_->ReserveBottomEdge(strip, ScreenEdgeReservation{});
  EXPECT_TRUE(WaitFor([&] {
    return CardinalList(strip, "_NET_WM_STRUT_PARTIAL").isEmpty() &&
           CardinalList(strip, "_NET_WM_STRUT").isEmpty();
  }));
  // Without the band the maximised window grows back into it.
  EXPECT_TRUE(WaitFor([&] { return FrameBottom(terminal) > screen.height - band.thickness; }))
      << "frame bottom " << FrameBottom(terminal);
  // The terminal is ended here on the normal path. When an assertion leaves the test early, the
  // destructor of QProcess kills it.
  xterm.kill();
  xterm.waitForFinished();
}

// The strip's band and the strip itself are on every workspace, whether the
// band is reserved before the window manager maps the strip or after.
TEST_F(Desktop, BottomEdgeReservationHoldsOnEveryWorkspace) {
  const XdpyInfo screen = ReadXdpyInfo();
  ASSERT_GT(screen.height, 0);
  ScopedWorkspaces workspaces(2);
  ASSERT_TRUE(workspaces.Ready());
  constexpr int kBand = 28;
  for (const bool mappedFirst : {false, true}) {
    SCOPED_TRACE(mappedFirst ? "reserved once mapped" : "reserved before mapping");
    QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint);
    strip.setGeometry(0, screen.height - kBand, screen.width, kBand);
    // Asking for the id makes Qt create the native window before show(), so the first pass has a
    // real but unmapped window to reserve the band for.
    const auto window = static_cast<xcb_window_t>(strip.winId());
    const auto reserve = [&] { windows_->ReserveBottomEdge(window, {kBand, 0, screen.width - 1}); };
    if (!mappedFirst) reserve();
    strip.show();
    ASSERT_TRUE(WaitFor([&] { return WmState(window) == "Normal"; }));
    if (mappedFirst) reserve();
    // 0xFFFFFFFF is the EWMH value of _NET_WM_DESKTOP for a window on all workspaces.
    EXPECT_TRUE(WaitFor([&] { return desktop::WindowWorkspace(window) == 0xFFFFFFFFu; }));

    // The strip was mapped on workspace 0, so being viewable on workspace 1 shows that it really
    // is on both, beyond what its property says.
    ASSERT_TRUE(workspaces.SwitchTo(1));
    EXPECT_TRUE(WaitFor([&] { return desktop::IsViewable(window); }));
    EXPECT_TRUE(WaitFor([&] {
      // There is one work area for each workspace. The size is tested first, because the list may
      // still be short while the window manager updates it and areas[1] would then be out of
      // range.
      const auto areas = desktop::WorkAreas();
      return areas.size() == 2 && areas[1] == QRect(0, 0, screen.width, screen.height - kBand);
    }));
    // Goes back so that the second pass also maps its strip on workspace 0.
    ASSERT_TRUE(workspaces.SwitchTo(0));
  }
}

// --- titles of other programs ---

// Both title properties as they are on the server, bytes and types.
struct RawTitle {
  QString netWmName;
  QString wmName;
  friend bool operator==(const RawTitle&, const RawTitle&) = default;
};

// The text from xprop names the type as well as the bytes, and says "not found" for a missing
// property. Comparing two readings therefore also catches a STRING turned into UTF8_STRING, or a
// property added where there was none.
RawTitle ReadRawTitle(std::uint32_t window) {
  return {XpropBytes(window, "_NET_WM_NAME"), XpropBytes(window, "WM_NAME")};
}

// Lets gtest print both properties when a comparison fails. It has to stay in the namespace of
// RawTitle, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const RawTitle& title) {
  return out << title.netWmName.toStdString() << "; " << title.wmName.toStdString();
}

// Reads the window's title, decorates it as the caption clock does and
// gives it back: both properties must be as they were, byte for byte.
void ExpectTitleReadAndGivenBackExactly(X11WindowServices& windows, xcb_window_t window,
                                        const QString& title) {
  const RawTitle before = ReadRawTitle(window);
  // The room passed counts one more than the title, for the terminator of the Windows convention,
  // while the result does not count it. Lengths are in UTF-16 units as in QString, so the rocket
  // in some titles counts as two.
  QString read;
  EXPECT_EQ(windows.GetWindowText(window, read, windows.GetWindowTextLength(window) + 1),
            title.size());
  EXPECT_EQ(read, title);
  // Given back before it was ever decorated.
  EXPECT_TRUE(windows.SetWindowText(window, title));
  EXPECT_EQ(ReadRawTitle(window), before);

  // Two decorations in a row, because the second call finds the first one's text on the window.
  // What is given back afterwards must still be the program's own title and encoding, not the
  // decorated text of the first round.
  for (const char* time : {"09:05:07", "09:05:08"}) {
    const QString decorated = title + "  <" + time + ">";
    EXPECT_TRUE(windows.SetWindowText(window, decorated));
    // The read goes through the same call as before the decoration, so it also shows that the new
    // text is preferred over what is left of the old title.
    EXPECT_EQ(windows.GetWindowText(window, read, 1000), decorated.size());
    EXPECT_EQ(read, decorated);
    // Xlib programs read the decoration from WM_NAME too.
    EXPECT_TRUE(Xprop(window, "WM_NAME").endsWith(" = \"" + decorated + "\""))
        << Xprop(window, "WM_NAME").toStdString();
  }
  // The plain text alone would not be enough here: a title that came as compound text has to go
  // back as the same compound text, and a property that was absent has to be absent again.
  EXPECT_TRUE(windows.SetWindowText(window, title));
  EXPECT_EQ(ReadRawTitle(window), before);
  EXPECT_EQ(windows.GetWindowText(window, read, 1000), title.size());
  EXPECT_EQ(read, title);
}

// The locale of the process for a while, instead of the environment's.
class ScopedLocale {
 public:
  // setlocale with a null name only asks for the current locale. Its result may be overwritten by
  // the next call, so it is copied into the string before the body changes the locale. The locale
  // belongs to the whole process; a name the system doesn't know leaves it as it was.
  explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, name);
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::string saved_;
};

// Titles as programs write them, compound text in several of its charsets
// among them; each is read as the program meant it, in a UTF-8 locale and in
// "C", and after being decorated and given back the window's own later title
// changes show.
TEST_F(Desktop, TitlesOfEveryKindAreReadAndGivenBackByteForByte) {
  struct Property {
    const char* type;
    std::string bytes;
  };
  // A property left out of a row is not set on the window at all. Where both are given, the title
  // expected is that of _NET_WM_NAME: "Мир", not "Mir". Some literals are split after a hex escape
  // because the escape would swallow a following hex digit: "\xdf" "e" in one piece would be read
  // as \xdfe.
  const struct {
    const char* name;
    std::optional<Property> netWmName;
    std::optional<Property> wmName;
    QString title;
  } kinds[] = {
      {"Latin-1 WM_NAME", {}, Property{"STRING", "Caf\xE9 cr\xE8me"}, "Café crème"},
      {"Cyrillic and Greek compound text",
       {},
       Property{"COMPOUND_TEXT", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \x1b-F\xc4"},
       "Привет Δ"},
      {"Japanese, Chinese and Korean compound text",
       {},
       Property{"COMPOUND_TEXT", "\x1b$(BF|K\\8l\x1b(B \x1b$(AVPND\x1b(B \x1b$(CGQ19>n"},
       "日本語 中文 한국어"},
      {"compound text with UTF-8 segments",
       {},
       Property{"COMPOUND_TEXT",
                "Gr\xfc\xdf"
                "e \x1b%G\xe2\x80\x93\x1b%@ \x1b$(BEl5~\x1b(B "
                "\x1b%G\xf0\x9f\x9a\x80\x1b%@"},
       "Grüße – 東京 \U0001F680"},
      {"UTF-8 WM_NAME",
       {},
       Property{"UTF8_STRING",
                "\xc3\x9c"
                "ber \xe2\x9c\x93"},
       "Über ✓"},
      {"_NET_WM_NAME beside WM_NAME", Property{"UTF8_STRING", "\xd0\x9c\xd0\xb8\xd1\x80"},
       Property{"STRING", "Mir"}, "Мир"},
      {"_NET_WM_NAME alone", Property{"UTF8_STRING", "\xe6\x9d\xb1\xe4\xba\xac"}, {}, "東京"},
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    ScopedLocale scopedLocale(locale);
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(locale) + ", " + kind.name);
      // Created without a title, so that the window carries just the title properties of the row.
      // They are set before mapping, and the window manager finds them when it takes the window
      // over.
      const xcb_window_t window = other_->CreateWindow();
      if (kind.netWmName)
        other_->SetText(window, "_NET_WM_NAME", kind.netWmName->type, kind.netWmName->bytes);
      if (kind.wmName) other_->SetText(window, "WM_NAME", kind.wmName->type, kind.wmName->bytes);
      other_->Map(window);
      ASSERT_TRUE(WaitFor([&] { return WmState(window) == "Normal"; }));

      ExpectTitleReadAndGivenBackExactly(*windows_, window, kind.title);

      // The program renames its window: the window manager shows the new title.
      other_->SetText(window, kind.netWmName ? "_NET_WM_NAME" : "WM_NAME", "UTF8_STRING",
                      "Renamed by itself");
      // The new title is written where the program kept its old one. For a window with WM_NAME
      // alone this shows that giving the title back left no _NET_WM_NAME behind, which would take
      // precedence and hide the new name. The 17 below is the length of "Renamed by itself".
      QString read;
      EXPECT_EQ(windows_->GetWindowText(window, read, 100), 17);
      EXPECT_EQ(read, "Renamed by itself");
      // The window manager publishes the title it displays in _NET_WM_VISIBLE_NAME, and does so
      // only after it has noticed the change, hence the wait.
      EXPECT_TRUE(WaitFor([&] {
        return Xprop(window, "_NET_WM_VISIBLE_NAME") ==
               "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"Renamed by itself\"";
      })) << Xprop(window, "_NET_WM_VISIBLE_NAME").toStdString();
      other_->Destroy(window);
    }
  }
}

// xterm writes a title that is not Latin-1 as compound text in WM_NAME
// alone, in the charsets of a UTF-8 locale.
TEST_F(Desktop, XtermTitlesAreReadAndGivenBackByteForByte) {
  const struct {
    const char* name;
    QString title;
  } titles[] = {
      {"Cyrillic", "Привет, мир"},
      {"Greek", "Καλημέρα κόσμε"},
      {"CJK", "日本語 中文 한국어"},
      {"mixed", "Привет Δ – 東京 \U0001F680"},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Set for the xterms only; the locale of the test process stays as it is.
  environment.insert("LC_ALL", "C.UTF-8");
  // QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> xterms;
  for (const auto& t : titles) {
    auto& xterm = xterms.emplace_back(std::make_unique<QProcess>());
    xterm->setProcessEnvironment(environment);
    // Running sleep in place of a shell keeps a shell prompt from changing the title during the
    // test.
    xterm->start("xterm", {"-T", t.title, "-geometry", "40x5", "-e", "sleep", "600"});
    ASSERT_TRUE(xterm->waitForStarted());
  }
  // A second loop, so that the terminals start side by side and are waited for afterwards.
  for (std::size_t i = 0; i < xterms.size(); ++i) {
    SCOPED_TRACE(titles[i].name);
    QString window;
    ASSERT_TRUE(WaitFor([&] {
      // While the process has no managed window the list is empty and value(0) gives an empty
      // string, which keeps the wait going.
      window = desktop::ClientWindows(xterms[i]->processId()).value(0);
      return !window.isEmpty();
    }));
    const auto xWindow = static_cast<xcb_window_t>(window.toUInt(nullptr, 16));
    // Confirms the starting point the test depends on: compound text in WM_NAME and no
    // _NET_WM_NAME. Otherwise the round trip would pass without exercising the conversion.
    EXPECT_TRUE(XpropBytes(xWindow, "WM_NAME").startsWith("WM_NAME(COMPOUND_TEXT) = "));
    EXPECT_EQ(XpropBytes(xWindow, "_NET_WM_NAME"), "_NET_WM_NAME:  not found.");
    ExpectTitleReadAndGivenBackExactly(*windows_, xWindow, titles[i].title);
  }
  for (auto& xterm : xterms) {
    xterm->kill();
    xterm->waitForFinished();
  }
}

// --- windows that vanish ---

TEST_F(Desktop, CommandsOnAVanishedWindowDoNoHarm) {
  const xcb_window_t window = ManagedWindow("vanishing");
  other_->Destroy(window);
  // Two of the calls have a result to check: SetWindowPos reports failure, and a window without
  // readable properties counts as Normal. The others return nothing, so what they leave behind is
  // checked on the connection below.
  const std::function<void()> commands[] = {
      [&] {
        EXPECT_FALSE(windows_->SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kStackingOnly));
      },
      [&] { EXPECT_EQ(windows_->GetWindowState(window), WindowState::Normal); },
      [&] { windows_->SetWindowState(window, WindowState::Minimised); },
      [&] { windows_->SetWindowState(window, WindowState::Maximised); },
      [&] { windows_->SetWindowState(window, WindowState::Normal); },
      [&] {
        windows_->ReserveBottomEdge(window, {40, 0, 100});
      },
      [&] { windows_->ReserveBottomEdge(window, {}); },
  };
  for (const auto& command : commands) command();
  // The errors the server sent back are dropped in the event loop.
  QCoreApplication::processEvents();
  // An X error about a bad window leaves the connection usable; xcb reports an error here only
  // when the connection itself has broken down.
  EXPECT_EQ(xcb_connection_has_error(connection_->Connection()), 0);

  // A fresh window shows that the services still work after the failed commands, and not merely
  // that the socket is open.
  const xcb_window_t live = ManagedWindow("still served");
  EXPECT_TRUE(windows_->SetWindowPos(live, HWND_TOPMOST, 0, 0, 0, 0, kStackingOnly));
  EXPECT_TRUE(WaitFor([&] { return HasNetWmState(live, "_NET_WM_STATE_ABOVE"); }));
}

// --- the window under a point and its parents ---

TEST_F(Desktop, WindowUnderAPointIsTheDeepestAndItsParentsEndAtTheClient) {
  const xcb_window_t client = ManagedWindow("Holds windows");
  // Positions are relative to the parent. The form starts at (10, 10) in the client; the button at
  // (20, 30) in the form, which is (30, 40) in the client, and reaches to just before (90, 80).
  const xcb_window_t form = other_->CreateInnerWindow(client, QRect(10, 10, 200, 120));
  const xcb_window_t button = other_->CreateInnerWindow(form, QRect(20, 30, 60, 40));
  // A menu, which no window manager frames, with a window of its own inside.
  const xcb_window_t menu =
      other_->CreateInnerWindow(other_->root(), QRect(20, 20, 200, 150), true);
  const xcb_window_t item = other_->CreateInnerWindow(menu, QRect(5, 5, 50, 20));
  const QRect place = other_->Geometry(client);
  const QRect menuPlace = other_->Geometry(menu);
  // If the two overlapped, the points below would hit whichever lay on top, and failures would say
  // nothing about the lookup.
  ASSERT_FALSE(place.intersects(menuPlace))
      << "the window manager put the client over the menu: " << place.x() << ',' << place.y() << ' '
      << place.width() << 'x' << place.height();
  const HWND root = other_->root();
  struct Case {
    const char* what;
    QPoint point;
    HWND window;
  };
  // In client coordinates (5, 5) lies before the form, (15, 15) in the form but before the button,
  // and (40, 50) in the button. In the menu (10, 10) falls inside the item, which covers x 5 to 54
  // and y 5 to 24, and (100, 100) outside it. The bare desktop point needs a screen of at least
  // 1021 by 761 with nothing in that corner.
  const Case cases[] = {
      {"the client itself", place.topLeft() + QPoint(5, 5), client},
      {"a window inside it", place.topLeft() + QPoint(15, 15), form},
      {"a window inside that one", place.topLeft() + QPoint(40, 50), button},
      {"the frame's title bar", QPoint(place.center().x(), place.top() - 5), client},
      {"a menu", menuPlace.topLeft() + QPoint(100, 100), menu},
      {"a window inside a menu", menuPlace.topLeft() + QPoint(10, 10), item},
      {"the bare desktop", QPoint(1020, 760), root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(windows_->WindowFromPoint({c.point.x(), c.point.y()}), c.window);
  }
  // The root's id is compared with what the desktop's tools report, so that the expected value for
  // the bare desktop doesn't rest on the helper connection alone.
  EXPECT_EQ(QString::number(root), desktop::RootWindowDecimalId());
  // Up the tree to the client, which is top-level: its frame is the window manager's.
  EXPECT_EQ(windows_->GetParent(button), HWND{form});
  EXPECT_EQ(windows_->GetParent(form), HWND{client});
  EXPECT_EQ(windows_->GetParent(client), 0);
  EXPECT_EQ(windows_->GetParent(item), HWND{menu});
  EXPECT_EQ(windows_->GetParent(menu), 0);
  EXPECT_EQ(windows_->GetParent(root), 0);
  // Inner windows carry no title and no class of their own.
  QString text = "stale";
  EXPECT_EQ(windows_->GetClassName(button, text, 72), 0);
  EXPECT_EQ(windows_->GetWindowText(button, text, 72), 0);

  // Gone, they are no windows: nothing under the point is read from them.
  testing::internal::CaptureStderr();
  // Destroying a window destroys its inner windows too, so the form and the button are gone
  // without calls of their own. Stderr is captured from before this point, to catch messages about
  // the errors that follow.
  other_->Destroy(client);
  EXPECT_EQ(windows_->GetParent(button), 0);
  EXPECT_EQ(windows_->GetParent(form), 0);
  EXPECT_EQ(windows_->GetClassName(button, text, 72), 0);
  // The frame belongs to the window manager, which removes it some time after the client has gone.
  // Until then the point over the former button may still hit the frame, hence the wait.
  EXPECT_TRUE(WaitFor([&] {
    return windows_->WindowFromPoint({place.left() + 40, place.top() + 50}) == root;
  }));
  other_->Destroy(menu);
  QCoreApplication::processEvents();
  // Events are processed before the capture ends, so that errors the server sent late would still
  // show up in the text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- keyboard ---

// "on" or "off" as xset reports the keyboard's indicator.
std::optional<bool> XsetIndicator(const QString& name) {
  // Matches lines such as "Caps Lock:   on" in the output of xset q. Without such an indicator the
  // result is empty, which is distinct from "off".
  const auto match = QRegularExpression(QRegularExpression::escape(name) + ":\\s+(on|off)")
                         .match(RunTool("xset", {"q"}).text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1) == "on";
}

TEST_F(Desktop, LockKeysFollowTheKeyboardIndicators) {
  X11KeyboardState keyboard(connection_);
  std::vector<std::pair<LockKey, bool>> changes;
  // Set before the first key press, so that both presses of each key are reported to the handler.
  keyboard.SetChangeHandler([&](LockKey key, bool on) { changes.emplace_back(key, on); });
  const struct {
    LockKey key;
    const char* keysym;
    const char* indicator;
  } keys[] = {
      {LockKey::CapsLock, "Caps_Lock", "Caps Lock"},
      {LockKey::NumLock, "Num_Lock", "Num Lock"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.indicator);
    const auto before = XsetIndicator(k.indicator);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(keyboard.IsKeyOn(k.key), *before);
    // Two presses: the first flips the indicator, the second brings back the state the test found.
    // With Caps Lock off at the start, on is expected first and then off, and the keyboard ends as
    // it began.
    for (const bool expected : {!*before, *before}) {
      changes.clear();
      ASSERT_EQ(RunTool("xdotool", {"key", k.keysym}).status, 0);
      ASSERT_TRUE(WaitFor([&] { return XsetIndicator(k.indicator) == expected; }));
      EXPECT_EQ(keyboard.IsKeyOn(k.key), expected);
      EXPECT_TRUE(WaitFor([&] { return !changes.empty(); }));
      // The whole list is compared, so a repeated report or one for the other key fails as well.
      // The list is cleared before each press for this reason.
      EXPECT_EQ(changes, (std::vector<std::pair<LockKey, bool>>{{k.key, expected}}));
    }
  }
}

// --- system queries ---

TEST_F(Desktop, ScreenMetricsFollowTheServerAndItsXftDpi) {
  const XdpyInfo screen = ReadXdpyInfo();
  ASSERT_GT(screen.dpiX, 0);
  const xcb_atom_t resources = XCB_ATOM_RESOURCE_MANAGER;
  // RESOURCE_MANAGER belongs to the whole display and is read by other programs. It is kept here
  // and put back at the end, or removed again if there was none.
  const std::optional<std::string> original = other_->RootText(resources);
  // The expected twips follow Twips(): 120 dpi gives 12, 192 gives 7.5 and so 8, 144 gives 10, and
  // 4000 stops at 1. Where no usable Xft.dpi line is found, the resolution that the server reports
  // counts, separately for each axis.
  const struct {
    const char* name;
    std::optional<std::string> resources;
    int twipsX, twipsY;
  } cases[] = {
      {"no resources", std::nullopt, Twips(screen.dpiX), Twips(screen.dpiY)},
      {"Xft.dpi 120", "Xft.dpi:\t120\n", 12, 12},
      {"among other resources", "Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 8, 8},
      {"without a final newline", "Xft.antialias: 1\n  Xft.dpi : 144", 10, 10},
      {"beyond 1440 dpi", "Xft.dpi:\t4000\n", 1, 1},
      {"not a number", "Xft.dpi:\tlarge\n", Twips(screen.dpiX), Twips(screen.dpiY)},
      {"another resource", "Xft.dpiScale:\t50\n", Twips(screen.dpiX), Twips(screen.dpiY)},
      {"no colon", "Xft.dpi 150\n", Twips(screen.dpiX), Twips(screen.dpiY)},
  };
  // Constructed once, before the property changes, so the cases also show that the resources are
  // read again on each call and not kept from the start.
  LinuxSystemQueries system(connection_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    other_->SetRootText(resources, c.resources);
    const ScreenMetrics metrics = system.GetScreenMetrics();
    EXPECT_EQ(metrics.widthPixels, screen.width);
    EXPECT_EQ(metrics.heightPixels, screen.height);
    EXPECT_EQ(metrics.twipsPerPixelX, c.twipsX);
    EXPECT_EQ(metrics.twipsPerPixelY, c.twipsY);
  }
  other_->SetRootText(resources, original);
}

TEST_F(Desktop, VersionHoldsTheServerAndTheKernelRelease) {
  const XdpyInfo server = ReadXdpyInfo();
  const auto kernel =
      QRegularExpression("^(\\d+)\\.(\\d+)").match(RunTool("uname", {"-r"}).text.trimmed());
  ASSERT_TRUE(kernel.hasMatch());
  const std::uint32_t version = LinuxSystemQueries(connection_).GetVersion();
  // X.Org 21.1.7 calls itself 1.21.1.7 on the wire; other servers give the protocol's version.
  const bool xorg = server.xorgMajor > 0;
  // From the lowest byte up, the version holds the server's major and minor number, then the
  // kernel's minor and major. X.Org 21.1 on a 6.1 kernel gives 0x06010115.
  EXPECT_EQ(version & 0xFF,
            static_cast<std::uint32_t>(xorg ? server.xorgMajor : server.protocolMajor));
  EXPECT_EQ(version >> 8 & 0xFF,
            static_cast<std::uint32_t>(xorg ? server.xorgMinor : server.protocolMinor));
  EXPECT_EQ(version >> 24 & 0xFF, kernel.captured(1).toUInt());
  EXPECT_EQ(version >> 16 & 0xFF, kernel.captured(2).toUInt());
}

// --- the desktop directory ---

class DesktopFiles : public Desktop {
 protected:
  void SetUp() override {
    // A skip in the base SetUp returns only from that function, so the state has to be checked
    // before going on.
    Desktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(temporary_.isValid());
    // Only the path is set; the directory itself does not exist yet, so the tests see the code
    // create it. Setting windir keeps the run away from the user's own desktop directory.
    directory_ = temporary_.filePath("desktop");
    environment_.Set("windir", directory_.toStdString());
  }

  // A directory for $PATH holding the named programs.
  QString ProgramsOnPath(const std::vector<std::pair<QString, bool>>& programs) {
    const QString bin = temporary_.filePath("bin");
    QDir().mkpath(bin);
    // The contents are written before the permissions are set, since a file without write
    // permission could not be opened for writing by an ordinary user.
    for (const auto& [name, executable] : programs) {
      WriteContents(bin + "/" + name, "#!/bin/sh\n");
      QFile::setPermissions(bin + "/" + name,
                            executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    }
    return bin;
  }

  QTemporaryDir temporary_;
  QString directory_;
  ScopedEnvironment environment_;
};

TEST_F(DesktopFiles, FirstCallWritesSystemIniAndWinIniFromThisMachine) {
  // Two of the candidates must not be picked: kcalc lacks the executable bit, and pcmanfm, created
  // below, is a directory. Neither may lead to an entry in the programs expected at the end.
  const QString bin = ProgramsOnPath({{"mousepad", true}, {"kcalc", false}, {"gucharmap", true}});
  QDir().mkpath(bin + "/pcmanfm");
  const std::string path = qgetenv("PATH").toStdString();
  // The search path is replaced only around the call that looks for programs. It has to be back
  // before the checks, because they run wmctrl, xprop and others through it.
  environment_.Set("PATH", bin.toStdString());
  LinuxSystemQueries system(connection_);
  const std::string directory = system.GetWindowsDirectory();
  environment_.Set("PATH", path);

  EXPECT_EQ(QString::fromStdString(directory), directory_);
  EXPECT_EQ(DirectoryEntries(directory_), (QStringList{"System.ini", "Win.ini"}));
  ProfileEngine engine(directory);

  // What the desktop's own tools say about the same machine.
  const QString windowManager =
      QRegularExpression("Name: (.*)").match(RunTool("wmctrl", {"-m"}).text).captured(1).trimmed();
  const XdpyInfo screen = ReadXdpyInfo();
  // The property reads like "evdev", "pc105", "us" and so on. With the quotes removed it splits
  // into rules, model and layout at indexes 0 to 2, which the size check below makes valid.
  const QStringList xkb = QRegularExpression("= (.*)")
                              .match(RunTool("xprop", {"-root", "_XKB_RULES_NAMES"}).text)
                              .captured(1)
                              .remove('"')
                              .split(", ");
  ASSERT_GE(xkb.size(), 3);
  EXPECT_EQ(ValueOf(engine, "System.ini", "boot", "shell"), windowManager.toStdString());
  EXPECT_EQ(ValueOf(engine, "System.ini", "boot", "keyboard.drv"), xkb[0].toStdString());
  const auto keyboard = ValueOf(engine, "System.ini", "boot.description", "keyboard.typ");
  ASSERT_TRUE(keyboard);
  // Model and layout are searched for within the text, so the wording around them can change
  // without breaking the test.
  EXPECT_NE(keyboard->find(xkb[1].toStdString()), std::string::npos) << *keyboard;
  EXPECT_NE(keyboard->find(xkb[2].toStdString()), std::string::npos) << *keyboard;
  const auto display = ValueOf(engine, "System.ini", "boot.description", "display.drv");
  ASSERT_TRUE(display);
  EXPECT_NE(
      display->find(QStringLiteral("%1x%2").arg(screen.width).arg(screen.height).toStdString()),
      std::string::npos)
      << *display;
  EXPECT_EQ(ValueOf(engine, "System.ini", "boot.description", "aspect"),
            QStringLiteral("100,%1,%2").arg(screen.dpiX).arg(screen.dpiY).toStdString());
  for (const char* key :
       {"system.drv", "mouse.drv", "network.drv", "language.dll", "codepage", "woafont.fon"}) {
    // These values differ from machine to machine, so only their presence is checked.
    const auto value = ValueOf(engine, "System.ini", "boot.description", key);
    EXPECT_TRUE(value && !value->empty()) << key;
  }

  // One editor serves two entries, as both notepad.exe and sysedit.exe are expected to name it.
  const std::string editor = (bin + "/mousepad").toStdString();
  const std::map<std::string, std::string> expectedPrograms = {
      {"notepad.exe", editor},
      {"sysedit.exe", editor},
      {"charmap.exe", (bin + "/gucharmap").toStdString()},
  };
  std::map<std::string, std::string> programs;
  // Reads whatever the section holds and compares it as a whole, so an unexpected extra program
  // fails the test just as a missing one does.
  for (const auto& key : KeysOf(engine, "Win.ini", "programs")) {
    programs[key] = ValueOf(engine, "Win.ini", "programs", key).value_or("");
  }
  EXPECT_EQ(programs, expectedPrograms);
}

TEST_F(DesktopFiles, LaterCallsLeaveTheUsersFilesAlone) {
  // A new LinuxSystemQueries is made for each call, so what is kept or written again follows from
  // the files on disk and not from something an object remembers.
  LinuxSystemQueries(connection_).GetWindowsDirectory();
  const QString systemIni = directory_ + "/System.ini";
  const QString winIni = directory_ + "/Win.ini";
  const QByteArray edited = "[boot]\nshell=edited by the user\n";
  ASSERT_TRUE(WriteContents(systemIni, edited));
  // One file is edited and the other removed, to show that the files are treated separately: the
  // missing one returns while the edited one keeps its bytes.
  ASSERT_TRUE(QFile::remove(winIni));

  LinuxSystemQueries(connection_).GetWindowsDirectory();
  EXPECT_EQ(Contents(systemIni), edited);
  EXPECT_TRUE(QFileInfo::exists(winIni)) << "a missing file is written again";

  ASSERT_TRUE(WriteContents(winIni, edited));
  LinuxSystemQueries(connection_).GetWindowsDirectory();
  EXPECT_EQ(Contents(systemIni), edited);
  EXPECT_EQ(Contents(winIni), edited);
  EXPECT_EQ(DirectoryEntries(directory_), (QStringList{"System.ini", "Win.ini"}));
}

TEST_F(DesktopFiles, AFileNamedInOtherLettersCounts) {
  // SetUp leaves the directory uncreated, so it has to be made before a file can be placed in it.
  ASSERT_TRUE(QDir().mkpath(directory_));
  const QByteArray own = "[boot]\nshell=mine\n";
  ASSERT_TRUE(WriteContents(directory_ + "/SYSTEM.INI", own));
  LinuxSystemQueries(connection_).GetWindowsDirectory();
  EXPECT_EQ(Contents(directory_ + "/SYSTEM.INI"), own);
  // A second System.ini beside SYSTEM.INI would show up here. On a case-sensitive file system both
  // could exist, and then it would be unclear which one counts.
  EXPECT_EQ(DirectoryEntries(directory_), (QStringList{"SYSTEM.INI", "Win.ini"}));
}

TEST(DesktopFileWriter, WritesAnMciSectionOnlyForDevicesThatExist) {
  const struct {
    const char* name;
    IniEntries devices;
  } cases[] = {
      {"no devices", {}},
      {"a CD drive", {{"CDAudio", "cdda"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    DesktopFacts facts;
    facts.boot = {{"shell", "Openbox"}};
    // The base files come first and the media sections are added to them afterwards.
    // AddMissingMediaSections reports whether it added something, which without devices must be
    // false.
    WriteMissingDesktopFiles(directory.path().toStdString(), facts);
    EXPECT_EQ(AddMissingMediaSections(directory.path().toStdString(), {c.devices, {}}),
              !c.devices.empty());
    ProfileEngine engine(directory.path().toStdString());
    const auto sections = engine.SectionNames("System.ini");
    const bool hasMci = std::find(sections.begin(), sections.end(), "mci") != sections.end();
    EXPECT_EQ(hasMci, !c.devices.empty());
    for (const auto& [device, driver] : c.devices) {
      EXPECT_EQ(ValueOf(engine, "System.ini", "mci", device), driver);
    }
    EXPECT_TRUE(QFileInfo::exists(directory.filePath("Win.ini"))) << "written even when empty";
  }
}

TEST(DesktopDirectory, FollowsWindirAndTheXdgConfigDirectory) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const std::string root = temporary.path().toStdString();
  // windir moves only the desktop directory; the program's own directory still follows
  // XDG_CONFIG_HOME. A relative XDG_CONFIG_HOME is ignored, as the XDG base directory
  // specification asks, and HOME is used as if it were unset.
  const struct {
    const char* name;
    std::optional<std::string> windir, configHome, home;
    std::string desktop, program;
  } cases[] = {
      {"windir", root + "/win", root + "/config", root + "/home", root + "/win",
       root + "/config/tolvane"},
      {"XDG_CONFIG_HOME", std::nullopt, root + "/config", root + "/home",
       root + "/config/tolvane/desktop", root + "/config/tolvane"},
      {"HOME", std::nullopt, std::nullopt, root + "/home", root + "/home/.config/tolvane/desktop",
       root + "/home/.config/tolvane"},
      {"a relative XDG_CONFIG_HOME", std::nullopt, "relative", root + "/home",
       root + "/home/.config/tolvane/desktop", root + "/home/.config/tolvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment;
    environment.Set("windir", c.windir);
    environment.Set("XDG_CONFIG_HOME", c.configHome);
    environment.Set("HOME", c.home);
    EXPECT_EQ(DesktopDirectoryPath(), c.desktop);
    EXPECT_EQ(ConfigDirectoryPath(), c.program);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.desktop))) << "computing makes nothing";
    // Some cases share a program directory, so this call also has to succeed on one that exists.
    // It makes only the program's directory, not the desktop below it, which keeps the check for a
    // missing desktop valid in the next case.
    ASSERT_TRUE(MakeDirectories(c.program));
    struct stat info {};
    ASSERT_EQ(stat(c.program.c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits as well, so the directory must be open to its
    // owner and carry nothing else.
    EXPECT_EQ(info.st_mode & 07777, 0700U);
  }
}

// --- single instance ---

// The test program doubles as the claimant: see main().
constexpr const char* kClaimMode = "--claim-instance";

// Rival claims are made by child processes, because a second claim by the process that already
// holds the instance succeeds and would prove nothing. The children inherit XDG_RUNTIME_DIR, so
// they share the temporary directory and don't meet a running program of the user.
class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().toStdString());
  }

  // Starts a process that claims the instance for `display` and keeps it.
  std::unique_ptr<QProcess> Holder(const QString& display) {
    auto holder = std::make_unique<QProcess>();
    holder->start(QCoreApplication::applicationFilePath(), {kClaimMode, display, "hold"});
    // Waits for the child's report, since a claimant started earlier could win the instance before
    // the holder has it.
    EXPECT_TRUE(holder->waitForReadyRead(10000));
    EXPECT_EQ(holder->readAll().trimmed(), "claimed");
    return holder;
  }

  bool ClaimInChild(const QString& display) {
    return RunTool(QCoreApplication::applicationFilePath(), {kClaimMode, display, "release"})
               .status == 0;
  }

  QTemporaryDir runtime_;
  ScopedEnvironment environment_;
};

TEST_F(SingleInstance, OneClaimPerUserAndDisplayUntilTheHolderDies) {
  // The screen number after the dot doesn't distinguish displays, so ":7.0" and ":7" are one. The
  // host does: ":7" and "localhost:7" are two. The last row demands that a name with a slash and
  // one already containing "%2F" don't end up sharing a lock.
  const struct {
    const char* holder;
    const char* claimant;
    bool sameDisplay;
  } cases[] = {
      {":7.0", ":7", true},
      {":7", ":7.0", true},
      {"localhost:10.0", "localhost:10", true},
      {":7", ":8", false},
      {":7", "localhost:7", false},
      {"unix/a:3", "unix/a:3.0", true},
      {"unix/a:3", "unix%2Fa:3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " then " + c.claimant);
    auto holder = Holder(c.holder);
    EXPECT_EQ(ClaimInChild(c.claimant), !c.sameDisplay);
    holder->kill();  // SIGKILL: the holder gets no chance to clean up
    // The claim ends with the process, so the next claimant may start only when the holder is
    // really gone.
    holder->waitForFinished();
    EXPECT_TRUE(ClaimInChild(c.claimant));
  }
}

TEST_F(SingleInstance, LockFileIsPrivateAndNeverFollowsALink) {
  LinuxShell shell(":5");
  ASSERT_TRUE(shell.ClaimSingleInstance());
  EXPECT_TRUE(shell.ClaimSingleInstance()) << "a second claim of the holder itself";
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link would be seen as a link and not as the
  // file it points to.
  ASSERT_EQ(lstat(shell.LockFilePath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  LinuxShell linked(":6");
  const QString target = runtime_.filePath("target");
  // The link points to a file that doesn't exist. Opening the lock through it with permission to
  // create would bring the target into being, which the last check would notice.
  ASSERT_TRUE(QFile::link(target, QString::fromStdString(linked.LockFilePath())));
  EXPECT_TRUE(linked.ClaimSingleInstance()) << "an unusable lock does not stop the program";
  EXPECT_FALSE(QFileInfo::exists(target));
}

// Start-up asks for the end before the event loop runs, e.g. for a second instance.
TEST(LinuxShellTermination, EndsTheEventLoopThatRunsAfterTheRequest) {
  LinuxShell shell(":0");
  // Qt's own exit request has no effect while no event loop is running, so the wish to end has to
  // reach the loop that starts below.
  shell.TerminateProgram();
  QTimer giveUp;
  giveUp.setSingleShot(true);
  // The code 99 tells a loop that had to be stopped after 20 seconds from one that ended by the
  // request with 0.
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  giveUp.start(20000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

// --- the connection ---

// A server of its own, so that losing it harms no other test.
TEST(X11ConnectionLoss, EndsTheEventLoopWithAFailureAndOneLine) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb";
  QProcess server;
  // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
  // its standard output, once it is ready. The line read below thus gives the number and says that
  // clients may connect.
  server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
  ASSERT_TRUE(server.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return server.canReadLine(); }));
  const QString display = ":" + QString::fromUtf8(server.readLine()).trimmed();
  auto connection = X11Connection::Open(display.toStdString());
  ASSERT_NE(connection, nullptr);

  // The timer fires only once the event loop runs, so the connection is lost while exec() is
  // waiting, as it would be in the program.
  QTimer::singleShot(0, &server, [&] { server.kill(); });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  giveUp.start(20000);
  testing::internal::CaptureStderr();
  const int status = QCoreApplication::exec();
  const std::string message = testing::internal::GetCapturedStderr();
  server.waitForFinished();
  // A lost connection has to end the loop with 1; 99 would mean that the loop never noticed and
  // the timer had to stop it.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message,
            "tolvane: lost the connection to the X display " + display.toStdString() + "\n");
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  // The claimant of the single-instance tests: claims, reports, and either
  // keeps the claim until killed or ends.
  if (argc == 4 && std::string_view(argv[1]) == tolvane::kClaimMode) {
    // This comes before gtest and Qt are set up, as the claimant needs neither. The shell object
    // stays in scope while the process waits, and the claim with it.
    tolvane::LinuxShell shell(argv[2]);
    const bool claimed = shell.ClaimSingleInstance();
    std::printf("%s\n", claimed ? "claimed" : "refused");
    // Standard output is a pipe here and is buffered in blocks. Without the flush a holder would
    // go to sleep with its report unsent, and the test would wait for it in vain.
    std::fflush(stdout);
    if (claimed && std::string_view(argv[3]) == "hold") {
      while (true) pause();
    }
    // ClaimInChild reads only this exit code: 0 for claimed, 1 for refused. A holder that is
    // refused also ends here instead of waiting.
    return claimed ? 0 : 1;
  }
  // Takes gtest's own flags out of the arguments before Qt sees them, and has to come before the
  // list flag is read.
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests runs none of them, so it needs no application object and works without a
  // display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<QCoreApplication> application;
  // The widget tests need a QApplication, which can't start without a display. The tests that run
  // without one need only the event loop and file path of QCoreApplication.
  if (tolvane::HasDisplay()) {
    application = std::make_unique<QApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
