// SPDX-License-Identifier: GPL-3.0-or-later
// The Access Menu walked as a user walks it: the real program on a real
// desktop, every entry chosen with the keyboard, each effect read back with
// the desktop's tools, and a picture kept of every menu and window on the way,
// all of them on one contact sheet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "desktop_tools.h"
#include "private_bus.h"

namespace {

using tolvane::desktop::ClickAt;
using tolvane::desktop::ClientWindows;
using tolvane::desktop::EndProcess;
using tolvane::desktop::Geometry;
using tolvane::desktop::HexWindowId;
using tolvane::desktop::RunTool;
using tolvane::desktop::StripWindowOf;
using tolvane::desktop::ViewableTopLevels;
using tolvane::desktop::WaitFor;
using tolvane::desktop::WindowGeometry;
using tolvane::desktop::WmState;
using tolvane::desktop::Xprop;

constexpr int kToolbars = 6;

// The restrictions of the settings file, each false; the Info toolbar alone
// stays allowed, since a strip with no toolbar at all does not start.
const char kEveryRestriction[] =
    "[Restrictions]\nMainEnable=False\nTaskEnable=False\nTimeEnable=False\nCDPlEnable=False\n"
    "MediaEnable=False\nSysInfoEnable=False\nCaptionTimerEnable=False\nAlarmEnable=False\n"
    "RunEnable=False\nWinfoEnable=False\nShutdnEnable=False\nProgsEnable=False\n"
    "ScrnSaveEnable=False\n";

QImage Grab(const Geometry& g) {
  return QGuiApplication::primaryScreen()->grabWindow(0, g.x, g.y, g.width, g.height).toImage();
}

// The rows of a menu's check column that hold a mark, as bands of dark pixels.
std::vector<int> MarkCentres(const QImage& menu) {
  std::vector<int> centres;
  int bandStart = -1;
  for (int y = 0; y <= menu.height(); ++y) {
    bool dark = false;
    for (int x = 3; y < menu.height() && x < 22 && !dark; ++x) dark = qGray(menu.pixel(x, y)) < 80;
    if (dark && bandStart < 0) bandStart = y;
    if (!dark && bandStart >= 0) {
      centres.push_back((bandStart + y - 1) / 2);
      bandStart = -1;
    }
  }
  return centres;
}

// The steps of a walk reach the program through the fixture.
class MenuWalk : public testing::Test {
 public:
  tolvane::desktop::TolvaneHome home;
  QProcess tolvane;
  QString strip;
  std::vector<std::pair<QString, QImage>> pictures;

  void SetUp() override {
    if (!tolvane::desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
  }

  void TearDown() override {
    EndProcess(tolvane);
    KeepContactSheet();
  }

  void Start(const QByteArray& settings,
             const std::vector<std::pair<QString, QString>>& environment = {}) {
    ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini",
                               "[Settings]\nToolbar=3\nToolTips=False\n" + settings));
    QProcessEnvironment processEnvironment = home.Environment();
    for (const auto& [name, value] : environment) processEnvironment.insert(name, value);
    tolvane.setProcessEnvironment(processEnvironment);
    tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForStarted());
    ASSERT_TRUE(WaitFor([&] {
      strip = StripWindowOf(tolvane.processId()).value_or(QString());
      return !strip.isEmpty();
    }));
  }

  std::optional<Geometry> StripGeometry() { return WindowGeometry(strip); }

  // The popup menus of the program that are on the screen, the last opened
  // last: its windows that bypass the window manager, but for the tip.
  std::vector<Geometry> OpenMenus() {
    std::vector<Geometry> menus;
    const QString pid = QString::number(tolvane.processId());
    for (const std::uint32_t window : ViewableTopLevels()) {
      if (!tolvane::desktop::IsOverrideRedirect(window)) continue;
      if (!Xprop(window, "_NET_WM_PID").endsWith(" = " + pid)) continue;
      if (auto g = WindowGeometry(HexWindowId(window)); g && g->height > 40) menus.push_back(*g);
    }
    return menus;
  }

  // Clicks the Access Menu button at the strip's right end and waits for the menu.
  std::optional<Geometry> OpenAccessMenu() {
    const auto g = StripGeometry();
    if (!g || !ClickAt(g->x + g->width - 14, g->y + 14)) return std::nullopt;
    std::optional<Geometry> menu;
    WaitFor([&] {
      const auto menus = OpenMenus();
      if (!menus.empty()) menu = menus.back();
      return menu.has_value();
    });
    return menu;
  }

  bool NoMenuOpen() {
    return WaitFor([&] { return OpenMenus().empty(); });
  }

  static void Press(const QStringList& keys) {
    RunTool("xdotool", QStringList{"key", "--delay", "60"} + keys);
  }

  void Keep(const QString& name, const QImage& picture) {
    QString fileName = name.toLower();
    fileName.replace(QRegularExpression("[^a-z0-9]+"), "-");
    pictures.emplace_back(QString::asprintf("%02zu-", pictures.size()) + fileName, picture);
  }

  // The whole screen, kept once the named window of the program is up.
  std::optional<QString> WaitForWindowTitled(const QString& title, int milliseconds = 10000) {
    std::optional<QString> found;
    WaitFor(
        [&] {
          for (const QString& window : ClientWindows(tolvane.processId()))
            if (Xprop(window, "_NET_WM_NAME").contains('"' + title + '"')) found = window;
          return found.has_value();
        },
        milliseconds);
    return found;
  }

  bool WindowOfProgram(const QString& window) {
    return ClientWindows(tolvane.processId()).contains(window);
  }

  // The window once it has drawn itself: a picture of more than one colour.
  void KeepWindow(const QString& name, const QString& window) {
    const auto g = WindowGeometry(window);
    if (!g) return;
    QImage picture;
    WaitFor(
        [&] {
          picture = Grab(*g);
          const QRgb first = picture.pixel(0, 0);
          for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
              if (picture.pixel(x, y) != first) return true;
          return false;
        },
        3000);
    Keep(name, picture);
  }
  void KeepScreen(const QString& name) {
    Keep(name, QGuiApplication::primaryScreen()->grabWindow(0).toImage());
  }

  // The picture of the strip's toolbar area, without its two end cells.
  QImage ToolbarPicture() {
    const auto g = StripGeometry();
    if (!g) return {};
    return Grab({g->x + 40, g->y + 2, g->width - 80, g->height - 4});
  }

  // Picks ToolMenu(toolbar) by its accelerator; the Media Toolbar shares
  // its letter with Minimise Tolvane and comes first.
  static QStringList ToolbarKeys(int toolbar) {
    static const char* const keys[kToolbars] = {"y", "g", "t", "i", "c", "m"};
    QStringList chosen{QString::fromLatin1(keys[toolbar])};
    if (toolbar == 5) chosen << "Return";
    return chosen;
  }

 private:
  void KeepContactSheet() {
    if (pictures.empty()) return;
    const QString run =
        QString::fromStdString(testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir directory(QStringLiteral(TOLVANE_TEST_ARTEFACTS) + "/menu-walk/" + run);
    directory.removeRecursively();
    directory.mkpath(".");
    QStringList files;
    for (const auto& [name, picture] : pictures) {
      const QString file = directory.filePath(name + ".png");
      if (picture.save(file)) files << file;
    }
    RunTool("montage", QStringList{"-label", "%t"} + files +
                           QStringList{"-tile", "4x", "-geometry", "+6+6", "-background", "#c0c0c0",
                                       directory.filePath("contact-sheet.png")});
  }
};

// The keys that open the Accessories submenu when `enabledToolbars` of the
// toolbar entries above it can take the highlight.
QStringList Accessories(int enabledToolbars) {
  QStringList keys;
  for (int i = 0; i <= enabledToolbars; ++i) keys << "Down";
  return keys << "Right";
}

TEST_F(MenuWalk, EveryToolbarEntryBringsItsToolbarAndTheMarkFollows) {
  Start({});
  std::vector<QImage> toolbars;
  std::vector<int> markRows;
  for (int toolbar = 0; toolbar < kToolbars; ++toolbar) {
    ASSERT_TRUE(OpenAccessMenu());
    Press(ToolbarKeys(toolbar));
    ASSERT_TRUE(NoMenuOpen());
    const auto menu = OpenAccessMenu();
    ASSERT_TRUE(menu);
    const QImage shown = Grab(*menu);
    Keep(QStringLiteral("access-menu-toolbar-%1").arg(toolbar), shown);
    const std::vector<int> marks = MarkCentres(shown);
    ASSERT_EQ(marks.size(), 1u) << "toolbar " << toolbar << ": one entry carries the mark";
    markRows.push_back(marks.front());
    Press({"Escape"});
    ASSERT_TRUE(NoMenuOpen());
    toolbars.push_back(ToolbarPicture());
    Keep(QStringLiteral("toolbar-%1").arg(toolbar), toolbars.back());
  }
  // The mark moves down one entry for each toolbar, by the same step.
  const int step = markRows[1] - markRows[0];
  EXPECT_GT(step, 10);
  for (int toolbar = 1; toolbar < kToolbars; ++toolbar)
    EXPECT_EQ(markRows[toolbar] - markRows[toolbar - 1], step) << "toolbar " << toolbar;
  // The bottom of the screen on the Info toolbar, the Access Menu and its
  // Accessories open.
  ASSERT_TRUE(OpenAccessMenu());
  Press(ToolbarKeys(3));
  ASSERT_TRUE(NoMenuOpen());
  ASSERT_TRUE(OpenAccessMenu());
  Press(Accessories(kToolbars));
  std::vector<Geometry> menus;
  WaitFor([&] { return (menus = OpenMenus()).size() == 2; });
  if (const auto g = StripGeometry(); g && menus.size() == 2) {
    const int top = std::min(menus[0].y, menus[1].y) - 8;
    Keep("strip-with-access-menu", Grab({0, top, g->width, g->y + g->height - top}));
  }
  Press({"Escape", "Escape"});
  ASSERT_TRUE(NoMenuOpen());
  // Every choice brought a toolbar of its own to the front.
  for (int a = 0; a < kToolbars; ++a)
    for (int b = a + 1; b < kToolbars; ++b)
      EXPECT_NE(toolbars[a], toolbars[b]) << "toolbars " << a << " and " << b << " look the same";
}

// One entry of the walk: the keys that choose it in the open Access Menu,
// and what a user sees it do, which also closes what it opened.
struct Step {
  const char* name;
  QStringList keys;
  std::function<bool(MenuWalk&)> seen;
};

// A window of the program with that title comes up; it is kept in the
// pictures and closed with Escape.
std::function<bool(MenuWalk&)> Dialog(const QString& title) {
  return [title](MenuWalk& walk) {
    const auto window = walk.WaitForWindowTitled(title);
    if (!window) return false;
    walk.KeepWindow(title, *window);
    MenuWalk::Press({"Escape"});
    return WaitFor([&] { return !walk.WindowOfProgram(*window); });
  };
}

TEST_F(MenuWalk, EveryStripAndAccessoryEntryDoesWhatItSays) {
  Start({});
  const std::vector<Step> steps = {
      {"system-information", Accessories(kToolbars) << "i",
       [](MenuWalk& walk) {
         // Open, with its entry checked; the entry again closes it and clears the mark.
         const auto window = walk.WaitForWindowTitled("System Information");
         if (!window) return false;
         walk.KeepWindow("system-information", *window);
         if (!walk.OpenAccessMenu()) return false;
         MenuWalk::Press(Accessories(kToolbars));
         std::vector<Geometry> menus;
         WaitFor([&] { return (menus = walk.OpenMenus()).size() == 2; });
         if (menus.size() != 2) return false;
         const QImage accessories = Grab(menus.back());
         walk.Keep("accessories-system-information-checked", accessories);
         MenuWalk::Press({"i"});
         return MarkCentres(accessories).size() == 1 &&
                WaitFor([&] { return !walk.WindowOfProgram(*window); });
       }},
      {"run-program", Accessories(kToolbars) << "r", Dialog("Run Program...")},
      {"caption-timer", Accessories(kToolbars) << "t", Dialog("Caption Time")},
      {"window-information", Accessories(kToolbars) << "w",
       [](MenuWalk& walk) {
         const auto window = walk.WaitForWindowTitled("Window Info");
         if (!window) return false;
         walk.KeepWindow("window-information", *window);
         RunTool("wmctrl", {"-i", "-c", *window});
         return WaitFor([&] { return !tolvane::desktop::IsViewable(window->toUInt(nullptr, 16)); });
       }},
      // The last accessory; "&Alarms" shares its letter.
      {"screen-saver",
       Accessories(kToolbars) << "Up"
                              << "Return",
       [](MenuWalk&) {
         const bool on = WaitFor([] { return tolvane::desktop::ScreenSaverOn() == true; });
         tolvane::desktop::ResetScreenSaver();
         return on;
       }},
      {"set-alarms",
       Accessories(kToolbars) << "a"
                              << "s",
       Dialog("Set/Unset Alarms")},
      {"setup", {"s"}, Dialog("Setup")},
      {"about", {"a"}, Dialog("About Tolvane")},
      {"exit-declined",
       {"x"},
       [](MenuWalk& walk) {
         if (!walk.WaitForWindowTitled("Exit Tolvane?")) return false;
         walk.KeepScreen("exit-tolvane");
         MenuWalk::Press({"Escape"});
         return WaitFor([&] { return !walk.WaitForWindowTitled("Exit Tolvane?", 300); }) &&
                walk.tolvane.state() == QProcess::Running;
       }},
      {"minimise",
       {"m", "m", "Return"},
       [](MenuWalk& walk) {
         const bool iconic =
             WaitFor([&] { return Xprop(walk.strip, "WM_STATE").contains("Iconic"); });
         const bool timeInTitle = WaitFor([&] {
           return QRegularExpression("_NET_WM_NAME\\(UTF8_STRING\\) = \"<.*\\d\\d.*>\"")
               .match(Xprop(walk.strip, "_NET_WM_NAME"))
               .hasMatch();
         });
         RunTool("wmctrl", {"-i", "-a", walk.strip});
         return iconic && timeInTitle &&
                WaitFor([&] { return Xprop(walk.strip, "WM_STATE").contains("Normal"); });
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto menu = OpenAccessMenu();
    ASSERT_TRUE(menu);
    Press(step.keys);
    EXPECT_TRUE(step.seen(*this));
    Press({"Escape"});
    ASSERT_TRUE(NoMenuOpen());
  }
  // Last, the exit itself.
  ASSERT_TRUE(OpenAccessMenu());
  Press({"x"});
  ASSERT_TRUE(WaitForWindowTitled("Exit Tolvane?"));
  Press({"alt+y"});
  EXPECT_TRUE(tolvane.waitForFinished(10000));
}

// With every restriction false but one toolbar's, a restricted entry does
// nothing when chosen, a hidden one is not there to choose, and so it stays
// while commands unload and reload the menu form. Each restricted choice is
// followed by one that works, which shows the keys were taken in order.
TEST_F(MenuWalk, RestrictedEntriesStayDisabledOrHiddenAcrossReloads) {
  Start(kEveryRestriction);
  const auto captionTimeOpens = [this](const QStringList& before, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(OpenAccessMenu());
    Press(before);
    Press({"t"});  // Caption Timer, which no restriction touches
    const auto dialog = WaitForWindowTitled("Caption Time");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ClientWindows(tolvane.processId()).size(), 2) << "only the strip and the dialog";
    Press({"Escape"});
    ASSERT_TRUE(WaitFor([&] { return !WindowOfProgram(*dialog); }));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as loaded" : "after commands reloaded the menu form");
    // Only the Info toolbar's entry can take the highlight above Accessories.
    captionTimeOpens(Accessories(1), "the toolbar entries");
    captionTimeOpens(Accessories(1) << "i"
                                    << "r"
                                    << "w",
                     "the restricted accessories");
    captionTimeOpens(Accessories(1) << "a"
                                    << "s"
                                    << "c"
                                    << "Escape",
                     "the alarms");
    captionTimeOpens(Accessories(1) << "m"
                                    << "o"
                                    << "c"
                                    << "e"
                                    << "Escape",
                     "the media");
    // Up to About, then past Setup, Minimise and Exit: Accessories, with no
    // Shutdown submenu or Task List Controls between.
    captionTimeOpens({"Up", "Up", "Up", "Up", "Up", "Right"}, "the hidden entries");
    // The restricted toolbars' accelerators: the strip stays on the Info toolbar.
    const QImage info = ToolbarPicture();
    ASSERT_TRUE(OpenAccessMenu());
    Press({"y", "g", "t", "c", "m", "Escape"});
    ASSERT_TRUE(NoMenuOpen());
    EXPECT_EQ(ToolbarPicture(), info);
    if (round == 0) {
      // Setup keeps the menu form loaded; Caption Timer, chosen above, unloads it.
      ASSERT_TRUE(OpenAccessMenu());
      Press({"s"});
      const auto setup = WaitForWindowTitled("Setup");
      ASSERT_TRUE(setup);
      Press({"Escape"});
      ASSERT_TRUE(WaitFor([&] { return !WindowOfProgram(*setup); }));
    }
  }
  const auto menu = OpenAccessMenu();
  ASSERT_TRUE(menu);
  Keep("access-menu-restricted", Grab(*menu));
  Press({"Escape"});
}

// The Shutdown submenu against the desktop's login manager, logind as
// python3-dbusmock plays it on a system bus of the test's own: each entry,
// confirmed, makes its call; Run DOS Program opens its dialog.
TEST_F(MenuWalk, EveryShutdownEntryAsksTheLoginManager) {
  tolvane::desktop::PrivateBus systemBus(tolvane::desktop::PrivateBus::Type::System);
  ASSERT_TRUE(systemBus.Started());
  const QString logind = "org.freedesktop.login1";
  const QString manager = "/org/freedesktop/login1";
  ASSERT_TRUE(systemBus.StartMock({"--template", "logind"}, logind));
  QDBusMessage addSession =
      QDBusMessage::createMethodCall(logind, manager, "org.freedesktop.DBus.Mock", "AddSession");
  addSession << "auto"
             << "seat0" << static_cast<uint>(getuid()) << "user" << true;
  ASSERT_EQ(systemBus.Connection().call(addSession).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(systemBus.Connection()
                .call(QDBusMessage::createMethodCall(logind, manager, "org.freedesktop.DBus.Mock",
                                                     "ClearCalls"))
                .type(),
            QDBusMessage::ReplyMessage);
  Start({}, {{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.Address()}});

  // Up to About, then past Setup, Minimise and Exit: the Shutdown submenu,
  // its first entry highlighted.
  const QStringList shutdown{"Up", "Up", "Up", "Up", "Up", "Right"};
  // Each entry by the keys that choose it in the open submenu, and whether it asks first.
  struct Entry {
    const char* name;
    QStringList keys;
    bool confirms;
    QStringList managerCalls;
    QStringList sessionCalls;
  };
  const std::vector<Entry> entries = {
      {"restart-windows", {"Return"}, true, {"GetSession(\"auto\")"}, {"Terminate()"}},
      {"restart-computer", {"Down", "Return"}, true, {"CanReboot()", "Reboot(true)"}, {}},
      {"shutdown-windows", {"s"}, false, {"CanPowerOff()", "PowerOff(true)"}, {}},
  };
  QStringList managerCalls;
  QStringList sessionCalls;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(OpenAccessMenu());
    Press(shutdown);
    std::vector<Geometry> menus;
    WaitFor([&] { return (menus = OpenMenus()).size() == 2; });
    ASSERT_EQ(menus.size(), 2u);
    Keep(QStringLiteral("shutdown-menu-%1").arg(entry.name), Grab(menus.back()));
    Press(entry.keys);
    if (entry.confirms) {
      ASSERT_TRUE(WaitForWindowTitled("Are You Sure?"));
      Press({"alt+y"});
    }
    managerCalls << entry.managerCalls;
    sessionCalls << entry.sessionCalls;
    EXPECT_TRUE(WaitFor([&] {
      return systemBus.MockCalls(logind, manager) == managerCalls &&
             systemBus.MockCalls(logind, manager + "/session/auto") == sessionCalls;
    })) << systemBus.MockCalls(logind, manager).join(' ').toStdString();
    ASSERT_TRUE(NoMenuOpen());
  }
  // The last entry opens the Run DOS Program dialog; cancelled, nothing runs.
  ASSERT_TRUE(OpenAccessMenu());
  Press(QStringList(shutdown) << "Up"
                              << "Return");
  const auto dialog = WaitForWindowTitled("Run DOS Program...");
  ASSERT_TRUE(dialog);
  KeepWindow("run-dos-program", *dialog);
  Press({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !WindowOfProgram(*dialog); }));
  EXPECT_EQ(systemBus.MockCalls(logind, manager), managerCalls);
  EXPECT_EQ(tolvane.state(), QProcess::Running);
}

// A point of a toolbar on the 1024-pixel screen, the strip docked at its
// bottom: the toolbars are centred, 15 twips a pixel.
std::pair<int, int> ToolbarPoint(int leftTwips, int widthTwips = 315) {
  const int toolbarLeft = (1024 * 15 - 8625) / 2;
  return {(toolbarLeft + leftTwips + widthTwips / 2) / 15, 740 + 2 + (30 + 315 / 2) / 15};
}

// The Media submenu brings the Media toolbar, or the CD toolbar for
// "&Enable CD Player", to the front; the Task List Controls act on the
// window chosen in the task list; and every button and panel of the strip
// that pops up a submenu pops it up at the pointer.
TEST_F(MenuWalk, MediaTaskAndButtonMenusDoWhatTheySay) {
  ASSERT_TRUE(home.WriteFile("config/tolvane/desktop/Win.ini",
                             "[programs]\ntaskman.exe=" RECORDING_PROGRAM "\n"));
  // The stand-in records its runs there; it does not run without.
  // An alarm that is not due during the walk.
  const QByteArray alarm = QTime::currentTime().addSecs(3 * 3600).toString("hh:mm").toLatin1();
  Start("[Alarms]\nAlarm1=" + alarm + "\nMessage1=Lunch\n",
        {{"TOLVANE_RECORDING", home.Path() + "/started"}});
  // Open Media offers the file types the strip adds to Win.ini after its start.
  ASSERT_TRUE(WaitFor([&] { return home.HasMediaSections(); }, 30000));
  // What the CD and Media toolbars look like, chosen from the menu.
  const auto toolbarChosen = [this](int toolbar) {
    EXPECT_TRUE(OpenAccessMenu());
    Press(ToolbarKeys(toolbar));
    EXPECT_TRUE(NoMenuOpen());
    return ToolbarPicture();
  };
  const QImage cd = toolbarChosen(4);
  const QImage media = toolbarChosen(5);
  toolbarChosen(3);

  struct MediaEntry {
    const char* name;
    QStringList keys;
    const char* dialog;  // a dialog it opens, cancelled
    const QImage& toolbar;
  };
  const std::vector<MediaEntry> mediaEntries = {
      {"open-media", {"m", "o"}, "Open Media Type...", media},
      {"close-media", {"m", "c"}, nullptr, media},
      {"enable-cd-player", {"m", "e"}, nullptr, cd},
  };
  for (const MediaEntry& entry : mediaEntries) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(OpenAccessMenu());
    Press(Accessories(kToolbars) << entry.keys);
    if (entry.dialog) {
      EXPECT_TRUE(Dialog(entry.dialog)(*this));
    }
    ASSERT_TRUE(NoMenuOpen());
    EXPECT_TRUE(WaitFor([&] { return ToolbarPicture() == entry.toolbar; }));
    Keep(entry.name, ToolbarPicture());
    toolbarChosen(3);
  }

  // The Task List Controls come with the Time toolbar; the task list holds
  // the strip itself, so Minimise minimises the strip.
  toolbarChosen(2);
  const QStringList taskControls{"Up", "Up", "Up", "Up", "Up", "Right"};
  ASSERT_TRUE(OpenAccessMenu());
  Press(taskControls);
  std::vector<Geometry> menus;
  WaitFor([&] { return (menus = OpenMenus()).size() == 2; });
  ASSERT_EQ(menus.size(), 2u);
  Keep("task-list-controls", Grab(menus.back()));
  Press({"Down", "Return"});
  EXPECT_TRUE(WaitFor([&] { return WmState(strip.toUInt(nullptr, 16)) == "Iconic"; }));
  RunTool("wmctrl", {"-i", "-a", strip});
  ASSERT_TRUE(WaitFor([&] { return WmState(strip.toUInt(nullptr, 16)) == "Normal"; }));
  // Restore: the strip, normal already, stays as it is and the menu goes.
  ASSERT_TRUE(OpenAccessMenu());
  Press(QStringList(taskControls) << "Return");
  ASSERT_TRUE(NoMenuOpen());
  EXPECT_EQ(WmState(strip.toUInt(nullptr, 16)), "Normal");
  // Maximise: the strip puts itself back at once; Close and Kill ask first.
  ASSERT_TRUE(OpenAccessMenu());
  Press(QStringList(taskControls) << "Down"
                                  << "Down"
                                  << "Return");
  EXPECT_TRUE(WaitFor([&] {
    const auto g = StripGeometry();
    return g && g->height == 28 && !Xprop(strip, "_NET_WM_STATE").contains("MAXIMIZED");
  }));
  const std::pair<const char*, QStringList> questions[] = {
      {"Exit Tolvane?", {"Down", "Down", "Down", "Return"}},  // Close 'Tolvane'
      {"Kill Tolvane", {"Up", "Return"}},                     // Kill 'Tolvane'
  };
  for (const auto& [title, keys] : questions) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(OpenAccessMenu());
    Press(QStringList(taskControls) << keys);
    const auto box = WaitForWindowTitled(title);
    EXPECT_TRUE(box);
    if (!box) continue;
    KeepWindow(title, *box);
    Press({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return !WindowOfProgram(*box); }));
    EXPECT_EQ(tolvane.state(), QProcess::Running);
  }
  // "&Clear Alarms": the alarm panels of the Time toolbar change.
  const QImage alarmSet = ToolbarPicture();
  ASSERT_TRUE(OpenAccessMenu());
  Press(Accessories(kToolbars) << "a"
                               << "c");
  ASSERT_TRUE(NoMenuOpen());
  EXPECT_TRUE(WaitFor([&] { return ToolbarPicture() != alarmSet; }));
  Keep("alarms-cleared", ToolbarPicture());
  // "Windows Task Manager...": the program Win.ini names for taskman.exe.
  ASSERT_TRUE(OpenAccessMenu());
  Press(QStringList(taskControls) << "Up"
                                  << "Up"
                                  << "Return");
  EXPECT_TRUE(WaitFor([&] {
    return tolvane::desktop::ManagedWindowTitled("Recording recording_program").has_value();
  }));
  if (const auto window = tolvane::desktop::ManagedWindowTitled("Recording recording_program"))
    RunTool("wmctrl", {"-i", "-c", HexWindowId(*window)});
  ASSERT_TRUE(NoMenuOpen());

  // The submenus popped up from the strip, each at the pointer.
  struct Popup {
    const char* name;
    int toolbar;
    std::pair<int, int> at;
    bool rightButton;
  };
  const std::vector<Popup> popups = {
      {"alarms-button", 3, ToolbarPoint(2430), false},
      {"shutdown-button", 3, ToolbarPoint(3480), false},
      {"media-button", 5, ToolbarPoint(8250 + 30), false},
      {"alarm-panel", 2, ToolbarPoint(4200 + 45, 2070), true},
      {"window-commands-button", 1, ToolbarPoint(4650, 465), false},
  };
  for (const Popup& popup : popups) {
    SCOPED_TRACE(popup.name);
    toolbarChosen(popup.toolbar);
    const auto [x, y] = popup.at;
    ASSERT_TRUE(tolvane::desktop::MovePointer(x, y));
    RunTool("xdotool", {"click", popup.rightButton ? "3" : "1"});
    std::optional<Geometry> shown;
    EXPECT_TRUE(WaitFor([&] {
      const auto open = OpenMenus();
      if (!open.empty()) shown = open.back();
      return shown.has_value();
    }));
    if (!shown) continue;
    Keep(popup.name, Grab(*shown));
    // At the pointer: its left or right edge where the click was, and above
    // it, for the strip is the bottom of the screen.
    const bool atX = std::abs(shown->x - x) <= 2 || std::abs(shown->x + shown->width - x) <= 2;
    EXPECT_TRUE(atX && shown->y + shown->height <= y)
        << shown->x << "," << shown->y << " " << shown->width << "x" << shown->height
        << " for a click at " << x << "," << y;
    Press({"Escape"});
    ASSERT_TRUE(NoMenuOpen());
  }
}

// After the walks, every picture they kept on one sheet: the picture of the
// whole program.
class WholeProgramSheet : public testing::Environment {
 public:
  void TearDown() override {
    const QDir walks(QStringLiteral(TOLVANE_TEST_ARTEFACTS) + "/menu-walk");
    QStringList files;
    for (const QString& walk : walks.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      for (const QString& picture :
           QDir(walks.filePath(walk)).entryList({"[0-9][0-9]-*.png"}, QDir::Files, QDir::Name))
        files << walks.filePath(walk + '/' + picture);
    if (files.isEmpty()) return;
    RunTool("montage", QStringList{"-label", "%t"} + files +
                           QStringList{"-tile", "6x", "-geometry", "+6+6", "-background", "#c0c0c0",
                                       walks.filePath("contact-sheet.png")});
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testing::AddGlobalTestEnvironment(new WholeProgramSheet);
  std::unique_ptr<QCoreApplication> application;
  if (tolvane::desktop::HasDisplay())
    application = std::make_unique<QGuiApplication>(argc, argv);
  else
    application = std::make_unique<QCoreApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
