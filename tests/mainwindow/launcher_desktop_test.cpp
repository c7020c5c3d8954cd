// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher of the whole program on a real X desktop: the accessory
// buttons and Run Program start a recording stand-in program, clicked and
// typed with xdotool and read back with wmctrl. Skipped without a display.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <vector>

#include "desktop_tools.h"

namespace {

using tolvane::desktop::ClickAt;
using tolvane::desktop::ClientWindows;
using tolvane::desktop::EndProcess;
using tolvane::desktop::ManagedWindowTitled;
using tolvane::desktop::PressKey;
using tolvane::desktop::StripWindowOf;
using tolvane::desktop::TypeText;
using tolvane::desktop::WaitFor;
using tolvane::desktop::WindowGeometry;
using tolvane::desktop::WindowOfPidTitled;

// The strip's geometry in twips at 15 twips a pixel: the toolbar container
// is centred on the strip, the Task Manager's launcher section is 5190 twips
// into it, and a button's left edge is given inside that section.
constexpr int kContainerWidth = 8625;
constexpr int kLauncherSection = 5190;
int Pixels(int twips) { return (twips + 7) / 15; }

// One run of the stand-in program, as it recorded it.
struct StartedRun {
  qint64 pid = 0;
  QStringList arguments;
};

class LauncherDesktop : public testing::Test {
 protected:
  tolvane::desktop::TolvaneHome home;
  QTemporaryDir standIns;
  QProcess tolvane;
  tolvane::desktop::Geometry strip{};

  void SetUp() override {
    if (!tolvane::desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    ASSERT_TRUE(standIns.isValid());
  }
  void TearDown() override {
    EndProcess(tolvane);
    for (const StartedRun& run : Runs()) kill(static_cast<pid_t>(run.pid), SIGTERM);
  }

  QString RecordingPath() const { return standIns.filePath("started"); }
  QString DesktopDirectory() const { return home.Path() + "/config/tolvane/desktop"; }
  QString IniPath() const { return home.Path() + "/config/tolvane/Tolvane.Ini"; }

  // The stand-in program under another name, as the desktop's own program would be.
  QString StandIn(const QString& name) {
    const QString path = standIns.filePath(name);
    EXPECT_TRUE(QFile::link(QStringLiteral(RECORDING_PROGRAM), path)) << path.toStdString();
    return path;
  }

  // Tolvane on the Task Manager toolbar, with Win.ini's [programs] as given.
  void Start(const QByteArray& programs) {
    ASSERT_TRUE(home.WriteFile("config/tolvane/desktop/Win.ini", "[programs]\n" + programs));
    ASSERT_TRUE(home.WriteFile("config/tolvane/Tolvane.Ini", "[Settings]\nToolbar=1\n"));
    QProcessEnvironment environment = home.Environment();
    environment.insert("TOLVANE_RECORDING", RecordingPath());
    // As on a desktop that leaves Qt's scaling to the programs: the test itself turns it off.
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    tolvane.setProcessEnvironment(environment);
    tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForStarted());
    ASSERT_TRUE(WaitFor([&] {
      const auto window = StripWindowOf(tolvane.processId());
      const auto g = window ? WindowGeometry(*window) : std::nullopt;
      if (g) strip = *g;
      return g.has_value();
    })) << "the strip did not come up";
  }

  // Clicks the Task Manager toolbar's button whose left edge is `left` twips into its section.
  void ClickLauncherButton(int left) {
    const int container = (strip.width * 15 - kContainerWidth) / 2;
    const int x = strip.x + Pixels(container) + Pixels(kLauncherSection) + Pixels(left) + 10;
    ASSERT_TRUE(ClickAt(x, strip.y + 2 + 2 + 10));
  }

  std::vector<StartedRun> Runs() const {
    std::vector<StartedRun> runs;
    QFile file(RecordingPath());
    if (!file.open(QIODevice::ReadOnly)) return runs;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      QStringList fields = QString::fromLocal8Bit(line).split('\t');
      StartedRun run;
      run.pid = fields.takeFirst().toLongLong();
      run.arguments = fields;
      runs.push_back(run);
    }
    return runs;
  }

  std::optional<QString> WaitForWindowOfTolvane(const QString& title) {
    std::optional<QString> window;
    WaitFor([&] { return (window = WindowOfPidTitled(tolvane.processId(), title)).has_value(); });
    return window;
  }
  bool WaitUntilGone(const QString& title) {
    return WaitFor([&] { return !WindowOfPidTitled(tolvane.processId(), title); });
  }
};

TEST_F(LauncherDesktop, AccessoryButtonsStartWhatWinIniMapsThemTo) {
  const struct {
    const char* name;
    int left;
    const char* standIn;
  } accessories[] = {
      {"winfile.exe", 690, "file-manager"},     {"sysedit.exe", 1020, "text-editor"},
      {"progman.exe", 1350, "program-manager"}, {"notepad.exe", 1770, "notepad"},
      {"calc.exe", 2100, "calculator"},         {"clipbrd.exe", 2430, "clipboard-viewer"},
      {"charmap.exe", 2760, "character-map"},   {"write.exe", 3090, "word-processor"},
  };
  QByteArray programs;
  for (const auto& accessory : accessories)
    programs +=
        QByteArray(accessory.name) + '=' + QFile::encodeName(StandIn(accessory.standIn)) + '\n';
  Start(programs);

  std::size_t started = 0;
  for (const auto& accessory : accessories) {
    SCOPED_TRACE(accessory.name);
    ClickLauncherButton(accessory.left);
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == started + 1; })) << "nothing started";
    ++started;
    QStringList expected{standIns.filePath(accessory.standIn)};
    if (QLatin1String(accessory.name) == QLatin1String("sysedit.exe"))
      expected << DesktopDirectory() + "/System.ini" << DesktopDirectory() + "/Win.ini"
               << IniPath();
    EXPECT_EQ(Runs().back().arguments, expected);
    EXPECT_TRUE(WaitFor([&] {
      return ManagedWindowTitled(QStringLiteral("Recording ") + accessory.standIn).has_value();
    })) << "its window did not appear";
  }
  // No message box came up: the strip is Tolvane's only window.
  EXPECT_EQ(ClientWindows(tolvane.processId()).size(), 1);
}

TEST_F(LauncherDesktop, RunProgramStartsThePathTypedInTheDialogOnceConfirmed) {
  const QString declined = StandIn("not me");
  const QString program = StandIn("run me");  // a shell would split this name
  Start("");
  constexpr int kRunProgram = 360;

  // Cancelled in the dialog: nothing is asked.
  ClickLauncherButton(kRunProgram);
  std::optional<QString> dialog = WaitForWindowOfTolvane("Run Program...");
  ASSERT_TRUE(dialog) << "no dialog";
  ASSERT_TRUE(PressKey(*dialog, "Escape"));
  ASSERT_TRUE(WaitUntilGone("Run Program..."));

  // Chosen, and answered No.
  ClickLauncherButton(kRunProgram);
  dialog = WaitForWindowOfTolvane("Run Program...");
  ASSERT_TRUE(dialog) << "no dialog";
  ASSERT_TRUE(TypeText(*dialog, declined));
  ASSERT_TRUE(PressKey(*dialog, "Return"));
  std::optional<QString> question = WaitForWindowOfTolvane("Are You Sure?");
  ASSERT_TRUE(question) << "no confirmation";
  ASSERT_TRUE(PressKey(*question, "n"));
  ASSERT_TRUE(WaitUntilGone("Are You Sure?"));

  // Chosen, and answered Yes: the program starts with its path alone.
  ClickLauncherButton(kRunProgram);
  dialog = WaitForWindowOfTolvane("Run Program...");
  ASSERT_TRUE(dialog) << "no dialog";
  ASSERT_TRUE(TypeText(*dialog, program));
  ASSERT_TRUE(PressKey(*dialog, "Return"));
  question = WaitForWindowOfTolvane("Are You Sure?");
  ASSERT_TRUE(question) << "no confirmation";
  ASSERT_TRUE(PressKey(*question, "y"));
  EXPECT_TRUE(WaitFor([&] { return ManagedWindowTitled("Recording run me").has_value(); }))
      << "the program's window did not appear";
  // Its run (recorded before its window came up) is the only one: what was
  // declined a dialog earlier did not start.
  const std::vector<StartedRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, QStringList{program});
  EXPECT_FALSE(ManagedWindowTitled("Recording not me"));
  // In the user's environment: the strip's own setting of Qt's scaling stays its own.
  QFile environ(QStringLiteral("/proc/%1/environ").arg(runs[0].pid));
  ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
  const QList<QByteArray> variables = environ.readAll().split('\0');
  EXPECT_TRUE(variables.contains("TOLVANE_RECORDING=" + QFile::encodeName(RecordingPath())));
  EXPECT_FALSE(std::any_of(variables.begin(), variables.end(), [](const QByteArray& variable) {
    return variable.startsWith("QT_ENABLE_HIGHDPI_SCALING=");
  }));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
