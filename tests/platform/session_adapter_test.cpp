// SPDX-License-Identifier: GPL-3.0-or-later
// The session adapter against python3-dbusmock's logind and screen saver on
// buses of the test's own, and, on a real X desktop, the X server's screen
// saver and the terminal a DOS program runs in. The cases that need a
// display skip without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_tools.h"
#include "dos_terminal.h"
#include "linux_session.h"
#include "private_bus.h"
#include "sim_platform.h"
#include "systools/shutdown.h"
#include "x11_connection.h"
#include "x11_screen_saver.h"

// Texts in failure messages as texts.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tolvane {
namespace {

using desktop::PrivateBus;
using desktop::ScopedEnvironment;
using desktop::WaitFor;
using Kind = SessionOutcome::Kind;

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kSessionPath[] = "/org/freedesktop/login1/session/auto";
constexpr char kMock[] = "org.freedesktop.DBus.Mock";
constexpr char kScreenSaver[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";

bool WriteFile(const QString& path, const QByteArray& contents, bool executable) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) return false;
  file.close();
  return !executable || chmod(path.toLocal8Bit().constData(), 0755) == 0;
}

// The real session adapter on buses of the test's own, and the commands run
// on it with the simulated user interface.
class SessionTest : public testing::Test {
 protected:
  std::unique_ptr<PrivateBus> systemBus = std::make_unique<PrivateBus>(PrivateBus::Type::System);
  PrivateBus sessionBus{PrivateBus::Type::Session};
  sim::SimUserInterface ui;
  int xScreenSaverStarts = 0;

  void SetUp() override {
    ASSERT_TRUE(systemBus->Started());
    ASSERT_TRUE(sessionBus.Started());
  }

  std::unique_ptr<LinuxSession> MakeSession(std::optional<QString> systemAddress = {}) {
    return std::make_unique<LinuxSession>(
        [this] { ++xScreenSaverStarts; },
        LinuxSession::Buses{systemAddress.value_or(systemBus->Address()), sessionBus.Address()});
  }

  // logind with a session of this user, as a display manager makes it (the
  // mock's GetSession answers even for sessions that do not exist).
  void StartLogind(const QString& parameters) {
    QStringList arguments{"--template", "logind"};
    if (!parameters.isEmpty()) arguments << "--parameters" << parameters;
    ASSERT_TRUE(systemBus->StartMock(arguments, kLogind));
    QDBusMessage addSession =
        QDBusMessage::createMethodCall(kLogind, kManagerPath, kMock, "AddSession");
    addSession << "auto"
               << "seat0" << static_cast<uint>(getuid()) << "user" << true;
    const QDBusMessage added = systemBus->Connection().call(addSession);
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    // What is logged from here on is the program's alone.
    const QDBusMessage cleared = systemBus->Connection().call(
        QDBusMessage::createMethodCall(kLogind, kManagerPath, kMock, "ClearCalls"));
    ASSERT_EQ(cleared.type(), QDBusMessage::ReplyMessage);
  }

  QStringList ManagerCalls() { return systemBus->MockCalls(kLogind, kManagerPath); }
  QStringList SessionCalls() { return systemBus->MockCalls(kLogind, kSessionPath); }

  // The message box a command shows in the end, once it is up.
  std::optional<sim::SimUserInterface::Shown> ShownAfter(std::size_t alreadyShown) {
    if (!WaitFor([&] { return ui.messages.size() > alreadyShown; })) return std::nullopt;
    return ui.messages.back();
  }
};

std::optional<SessionOutcome> WaitForReply(const std::function<void(Session::Reply)>& request) {
  std::optional<SessionOutcome> outcome;
  request([&outcome](const SessionOutcome& reply) { outcome = reply; });
  WaitFor([&] { return outcome.has_value(); });
  return outcome;
}

// Each request that logind allows makes the one call that carries it out.
TEST_F(SessionTest, EachRequestMakesItsLogindCall) {
  const struct {
    const char* parameters;
    std::uint32_t code;
    QStringList managerCalls;
    QStringList sessionCalls;
  } cases[] = {
      {"", EW_RESTARTWINDOWS, {"GetSession(\"auto\")"}, {"Terminate()"}},
      {"", EW_REBOOTSYSTEM, {"CanReboot()", "Reboot(true)"}, {}},
      {R"({"CanReboot": "challenge"})", EW_REBOOTSYSTEM, {"CanReboot()", "Reboot(true)"}, {}},
      {"", 0, {"CanPowerOff()", "PowerOff(true)"}, {}},
      {R"({"CanPowerOff": "challenge"})", 0, {"CanPowerOff()", "PowerOff(true)"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.parameters);
    systemBus = std::make_unique<PrivateBus>(PrivateBus::Type::System);
    ASSERT_NO_FATAL_FAILURE(StartLogind(c.parameters));
    auto session = MakeSession();
    const auto outcome = WaitForReply(
        [&](Session::Reply reply) { session->ExitWindows(c.code, 0, std::move(reply)); });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Asked) << outcome->why.toStdString();
    EXPECT_EQ(ManagerCalls(), c.managerCalls);
    EXPECT_EQ(SessionCalls(), c.sessionCalls);
  }
}

// The commands as the user gives them: where logind does not allow the
// request, the user is told why and nothing is asked of logind.
TEST_F(SessionTest, WhatLogindDoesNotAllowIsToldAndNotAsked) {
  const struct {
    const char* parameters;
    void (*command)(UserInterface&, Session&);
    QString told;
    QStringList managerCalls;
  } cases[] = {
      {R"({"CanPowerOff": "no"})",
       ShutdownWindows,
       "Tolvane could not shut the computer down.\n\nThe login manager (systemd-logind) does not "
       "let this session shut the computer down: CanPowerOff answers \"no\".",
       {"CanPowerOff()"}},
      {R"({"CanReboot": "na"})",
       RebootSystem,
       "Tolvane could not restart the computer.\n\nThe login manager (systemd-logind) does not "
       "let this session restart the computer: CanReboot answers \"na\".",
       {"CanReboot()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    systemBus = std::make_unique<PrivateBus>(PrivateBus::Type::System);
    ASSERT_NO_FATAL_FAILURE(StartLogind(c.parameters));
    auto session = MakeSession();
    ui.answers = {mb::AnswerYes};
    const std::size_t shown = ui.messages.size();
    c.command(ui, *session);
    const auto told = ShownAfter(c.command == ShutdownWindows ? shown : shown + 1);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, c.told);
    EXPECT_EQ(told->flags, mb::OK | mb::IconStop);
    EXPECT_EQ(told->title, QString());
    EXPECT_EQ(ManagerCalls(), c.managerCalls);
  }
}

TEST_F(SessionTest, WithoutLogindEveryCommandTellsTheUser) {
  const QString notRunning =
      "\n\nThe login manager (systemd-logind) is not running: nothing answers for "
      "org.freedesktop.login1 on the system bus.";
  const struct {
    void (*command)(UserInterface&, Session&);
    bool asksFirst;
    QString told;
  } cases[] = {
      {RestartWindows, true, "Tolvane could not end this desktop session." + notRunning},
      {RebootSystem, true, "Tolvane could not restart the computer." + notRunning},
      {ShutdownWindows, false, "Tolvane could not shut the computer down." + notRunning},
  };
  auto session = MakeSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told.toStdString());
    ui.answers = {mb::AnswerYes};
    const std::size_t shown = ui.messages.size() + (c.asksFirst ? 1 : 0);
    c.command(ui, *session);
    const auto told = ShownAfter(shown);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, c.told);
    EXPECT_EQ(told->flags, mb::OK | mb::IconStop);
  }
}

TEST_F(SessionTest, WithoutASystemBusTheUserIsTold) {
  QTemporaryDir nowhere;
  auto session = MakeSession("unix:path=" + nowhere.filePath("no-bus"));
  ui.answers = {mb::AnswerYes};
  RebootSystem(ui, *session);
  const auto told = ShownAfter(1);
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->text.startsWith(
      "Tolvane could not restart the computer.\n\nThere is no system bus to reach the login "
      "manager (systemd-logind) on: "))
      << told->text.toStdString();
}

// The session's screen saver service is asked first; where it refuses or
// none runs, the X server's own starts.
TEST_F(SessionTest, TheSessionsScreenSaverServiceComesFirst) {
  const struct {
    const char* answer;  // of SetActive; none: no service
    int xScreenSaverStarts;
  } cases[] = {{"True", 0}, {"False", 1}, {nullptr, 1}};
  // (That a service which said yes is left alone cannot be seen in a
  // bounded time: only the calls it gets are checked.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "no service");
    PrivateBus bus(PrivateBus::Type::Session);
    ASSERT_TRUE(bus.Started());
    if (c.answer) {
      ASSERT_TRUE(bus.StartMock({kScreenSaver, kScreenSaverPath, kScreenSaver}, kScreenSaver));
      QDBusMessage addMethod =
          QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kMock, "AddMethod");
      addMethod << ""
                << "SetActive"
                << "b"
                << "b" << QString("ret = ") + c.answer;
      ASSERT_EQ(bus.Connection().call(addMethod).type(), QDBusMessage::ReplyMessage);
    }
    xScreenSaverStarts = 0;
    LinuxSession session([this] { ++xScreenSaverStarts; },
                         LinuxSession::Buses{systemBus->Address(), bus.Address()});
    session.ActivateScreenSaver();
    if (c.answer) {
      ASSERT_TRUE(WaitFor([&] {
        return bus.MockCalls(kScreenSaver, kScreenSaverPath) == QStringList{"SetActive(true)"};
      })) << bus.MockCalls(kScreenSaver, kScreenSaverPath).join(' ').toStdString();
    }
    if (c.xScreenSaverStarts) {
      EXPECT_TRUE(WaitFor([&] { return xScreenSaverStarts == c.xScreenSaverStarts; }));
    }
  }
}

// --- the DOS program ---

class DosProgramTest : public SessionTest {
 protected:
  QTemporaryDir files;
  ScopedEnvironment environment;

  QString File(const char* name) { return files.filePath(name); }
  // An executable that stands for a terminal of that name.
  QString Terminal(const char* name) {
    const QString path = File(name);
    return WriteFile(path, "#!/bin/sh\n", true) ? path : QString();
  }
  void Link(const char* name, const QString& target) {
    ASSERT_TRUE(QFile::link(target, File(name)));
  }
  std::optional<std::vector<std::string>> Command() {
    return DosTerminalCommand("/dos/prog", {"a", "b c"}, files.path().toStdString());
  }
};

TEST_F(DosProgramTest, TheDesktopsTerminalWhenItCanBeFullScreenElseXterm) {
  const std::string dir = files.path().toStdString();
  {
    SCOPED_TRACE("x-terminal-emulator is lxterm, which hands its options to xterm");
    Link("x-terminal-emulator", Terminal("lxterm"));
    EXPECT_EQ(Command(), (std::vector<std::string>{dir + "/x-terminal-emulator", "-fullscreen",
                                                   "-e", "/dos/prog", "a", "b c"}));
  }
  ASSERT_TRUE(QFile::remove(File("x-terminal-emulator")));
  {
    SCOPED_TRACE("x-terminal-emulator is a terminal with no known full-screen option");
    Link("x-terminal-emulator", Terminal("gnome-terminal.wrapper"));
    EXPECT_EQ(Command(), (std::vector<std::string>{dir + "/x-terminal-emulator", "-e", "/dos/prog",
                                                   "a", "b c"}));
    Terminal("xterm");
    EXPECT_EQ(Command(), (std::vector<std::string>{dir + "/xterm", "-fullscreen", "-e", "/dos/prog",
                                                   "a", "b c"}));
  }
  ASSERT_TRUE(QFile::remove(File("x-terminal-emulator")));
  ASSERT_TRUE(QFile::remove(File("xterm")));
  EXPECT_EQ(Command(), std::nullopt);
}

// "Could not enter DOS or run the program!" where the program cannot be run:
// not an executable file, or no terminal to run it in.
TEST_F(DosProgramTest, AProgramThatCannotRunIsSaidSo) {
  ASSERT_TRUE(WriteFile(File("not-executable"), "#!/bin/sh\n", false));
  ASSERT_TRUE(WriteFile(File("executable"), "#!/bin/sh\n", true));
  ASSERT_TRUE(QDir().mkpath(File("terminals")) && QDir().mkpath(File("none")));
  // A terminal that does nothing, should it be started all the same.
  ASSERT_TRUE(WriteFile(File("terminals/xterm"), "#!/bin/sh\n", true));
  const struct {
    const char* program;
    const char* searchPath;
  } cases[] = {{"not-executable", "terminals"}, {"missing", "terminals"}, {"executable", "none"}};
  auto session = MakeSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    environment.Set("PATH", File(c.searchPath).toStdString());
    ui.fileDialogAnswers = {File(c.program)};
    ui.answers = {mb::AnswerYes};
    const std::size_t shown = ui.messages.size() + 1;
    RunDosProgram(ui, *session);
    const auto told = ShownAfter(shown);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, "Could not enter DOS or run the program!");
    EXPECT_EQ(told->title, "Sorry!");
    EXPECT_EQ(told->flags, mb::OK | mb::IconStop);
  }
}

// On a real desktop: the program runs in a terminal that fills the screen
// and goes when the program ends.
TEST_F(DosProgramTest, DosProgramOnTheDesktopRunsFullScreenUntilItEnds) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  const QString fifo = File("go-on");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // The program ends however the test ends: no terminal outlives it.
  struct EndProgram {
    QByteArray fifo;
    void operator()() const {
      const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return;
      [[maybe_unused]] const ssize_t written = write(fd, "end\n", 4);
      close(fd);
    }
    ~EndProgram() { (*this)(); }
  } endProgram{fifo.toLocal8Bit()};
  // xterm titles its window with the program's name.
  const char name[] = "dos-program-of-the-test";
  ASSERT_TRUE(WriteFile(File(name),
                        "#!/bin/sh\necho started > '" + File("started").toUtf8() +
                            "'\nread line < '" + fifo.toUtf8() + "'\n",
                        true));
  ASSERT_TRUE(QDir().mkpath(File("bin")));
  ASSERT_TRUE(QFile::link("/usr/bin/xterm", File("bin/xterm")));
  auto session = MakeSession();
  std::optional<SessionOutcome> outcome;
  {
    // Only xterm to choose from, whatever this desktop's x-terminal-emulator is.
    ScopedEnvironment onlyXterm;
    onlyXterm.Set("PATH", File("bin").toStdString());
    session->ExitWindowsExec(File(name), QString(),
                             [&outcome](const SessionOutcome& reply) { outcome = reply; });
  }
  ASSERT_TRUE(outcome);
  ASSERT_EQ(outcome->kind, Kind::Asked);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(File("started")); }));
  std::optional<std::uint32_t> terminal;
  ASSERT_TRUE(WaitFor([&] {
    terminal = desktop::ManagedWindowTitled(name);
    return terminal && desktop::HasNetWmState(*terminal, "_NET_WM_STATE_FULLSCREEN");
  }));
  desktop::OtherProgram display;
  ASSERT_TRUE(display.Connected());
  const QRect screen = display.Geometry(display.root());
  EXPECT_TRUE(WaitFor([&] {
    const auto geometry = desktop::WindowGeometry(desktop::HexWindowId(*terminal));
    return geometry && QRect(geometry->x, geometry->y, geometry->width, geometry->height) == screen;
  }));

  endProgram();
  EXPECT_TRUE(WaitFor([&] { return !desktop::ManagedWindowTitled(name); }));
}

// On a real desktop without a screen saver service: the X server's own.
TEST_F(SessionTest, ScreenSaverOnTheDesktopIsTheXServersWithoutAService) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  auto connection = X11Connection::Open();
  ASSERT_TRUE(connection);
  desktop::ResetScreenSaver();
  ASSERT_EQ(desktop::ScreenSaverOn(), false);
  LinuxSession session([connection] { ForceScreenSaver(connection); },
                       LinuxSession::Buses{systemBus->Address(), sessionBus.Address()});
  session.ActivateScreenSaver();
  EXPECT_TRUE(WaitFor([] { return desktop::ScreenSaverOn() == true; }));
  desktop::ResetScreenSaver();
}

// The key that chose the screen saver is still down: letting it go would end
// the saver at once, so it starts after the release.
TEST_F(SessionTest, ScreenSaverOnTheDesktopWaitsForTheKeyThatChoseIt) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  auto connection = X11Connection::Open();
  ASSERT_TRUE(connection);
  desktop::ResetScreenSaver();
  int forced = 0;
  LinuxSession session(
      [connection, &forced] {
        ++forced;
        ForceScreenSaver(connection);
      },
      LinuxSession::Buses{systemBus->Address(), sessionBus.Address()});
  ASSERT_EQ(desktop::RunTool("xdotool", {"keydown", "shift"}).status, 0);
  session.ActivateScreenSaver();
  EXPECT_TRUE(WaitFor([&] { return forced == 1; }));
  EXPECT_EQ(desktop::ScreenSaverOn(), false) << "started while the key is held";
  ASSERT_EQ(desktop::RunTool("xdotool", {"keyup", "shift"}).status, 0);
  EXPECT_TRUE(WaitFor([] { return desktop::ScreenSaverOn() == true; }));
  desktop::ResetScreenSaver();
}

}  // namespace
}  // namespace tolvane
