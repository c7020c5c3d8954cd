// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_session.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos_terminal.h"
#include "program_start.h"

namespace tolvane {

namespace {

// Turns requests to leave the desktop or start its screen saver into D-Bus calls to logind and the
// screen saver service. A request builds a message for Call, whose callback later either reports a
// SessionOutcome through Deliver or sends the next message of the chain. The callbacks hold a bare
// pointer to Private; they are tied to its `calls` object, so they cannot outlive it. Running a
// program needs no bus: it is looked up on PATH, wrapped in a terminal command and started, and
// the reply comes before the method returns.
constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kLogindSession[] = "org.freedesktop.login1.Session";
constexpr char kScreenSaver[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";

// A polkit prompt may stay up for as long as the user likes.
constexpr int kWaitForTheUser = INT_MAX;
// Qt reads -1 as its own limit, about 25 seconds, after which the call is answered with an error.
constexpr int kDBusDefaultTimeout = -1;

using Kind = SessionOutcome::Kind;

// Only Unavailable leaves a line on stderr; CannotRun reaches the caller through the reply alone.
void Deliver(const Session::Reply& reply, const SessionOutcome& outcome) {
  if (outcome.kind == Kind::Unavailable)
    std::fprintf(stderr, "tolvane: could not %s: %s\n", qPrintable(outcome.what),
                 qPrintable(outcome.why));
  // Callers may pass no reply; calling an empty std::function would throw.
  if (reply) reply(outcome);
}

// Runs `done` with the answer, as an event of `context`, which drops it when
// it goes first.
void Call(const QDBusConnection& bus, const QDBusMessage& message, QObject& context,
          std::function<void(const QDBusMessage&)> done, int timeout = kWaitForTheUser) {
  // As a child of `context` the watcher is deleted with it, so `done` is then never run.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout), &context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                   [watcher, done = std::move(done)] {
                     // We are inside the watcher's own signal here: deleteLater keeps it alive for
                     // the reply() below.
                     watcher->deleteLater();
                     done(watcher->reply());
                   });
}

// QDBusError has no enumerator for NameHasNoOwner, so that one is matched by its name.
QString LogindError(const QDBusMessage& answer) {
  const QDBusError error(answer);
  if (error.type() == QDBusError::ServiceUnknown ||
      error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return QStringLiteral(
        "The login manager (systemd-logind) is not running: nothing answers for "
        "org.freedesktop.login1 on the system bus.");
  return "The login manager (systemd-logind) answered: " + error.message();
}

// The standard bus is shared by the whole process, so its name is not recorded and the destructor
// leaves it open; a connection made to an explicit address is ours to close.
QDBusConnection Connect(const std::optional<QString>& address, QDBusConnection standard,
                        const QString& name, QStringList& ownConnections) {
  if (!address) return standard;
  ownConnections << name;
  return QDBusConnection::connectToBus(*address, name);
}

}  // namespace

struct LinuxSession::Private {
  std::function<void()> forceScreenSaver;
  // QDBusConnection has no default constructor; the constructor of LinuxSession replaces both.
  QDBusConnection system{QString()};
  QDBusConnection session{QString()};
  QStringList ownConnections;
  // The context of the calls under way: their answers go with it.
  QObject calls;
};

LinuxSession::LinuxSession(std::function<void()> forceScreenSaver, const Buses& buses)
    : d_(std::make_unique<Private>()) {
  d_->forceScreenSaver = std::move(forceScreenSaver);
  // Qt finds connections by name and hands back an existing one for a name in use. The object's
  // address keeps two live sessions apart.
  const QString id = QString::number(reinterpret_cast<quintptr>(this), 16);
  d_->system = Connect(buses.system, QDBusConnection::systemBus(), "tolvane-system-" + id,
                       d_->ownConnections);
  d_->session = Connect(buses.session, QDBusConnection::sessionBus(), "tolvane-session-" + id,
                        d_->ownConnections);
}

LinuxSession::~LinuxSession() {
  // Copied first, since the reset destroys the list. The reset must come before the disconnecting:
  // Qt closes a connection only once no QDBusConnection object refers to it.
  const QStringList ownConnections = d_->ownConnections;
  d_.reset();
  for (const QString& name : ownConnections) QDBusConnection::disconnectFromBus(name);
}

// `reserved` is 0 and means nothing here.
void LinuxSession::ExitWindows(std::uint32_t code, std::int16_t, Reply reply) {
  // `what` completes the messages to the user; `can` and `act` name the logind methods and stay
  // unset for a session restart, which uses neither.
  QString what;
  QString can;
  QString act;
  if (code == EW_RESTARTWINDOWS) {
    what = QStringLiteral("end this desktop session");
  } else if (code == EW_REBOOTSYSTEM) {
    what = QStringLiteral("restart the computer");
    can = QStringLiteral("CanReboot");
    act = QStringLiteral("Reboot");
  } else if (code == 0) {
    what = QStringLiteral("shut the computer down");
    can = QStringLiteral("CanPowerOff");
    act = QStringLiteral("PowerOff");
  } else {
    // The code is shown in hexadecimal: 16 reads "code 0x10".
    Deliver(reply, {Kind::Unavailable,
                    QStringLiteral("end the desktop as asked (code 0x%1)").arg(code, 0, 16),
                    QStringLiteral("No such request is known here.")});
    return;
  }
  Private* d = d_.get();
  if (!d->system.isConnected()) {
    Deliver(reply, {Kind::Unavailable, what,
                    "There is no system bus to reach the login manager (systemd-logind) on: " +
                        d->system.lastError().message()});
    return;
  }
  // True when the answer is an error, which the reply is told.
  auto failed = [reply, what](const QDBusMessage& answer) {
    if (answer.type() != QDBusMessage::ErrorMessage) return false;
    Deliver(reply, {Kind::Unavailable, what, LogindError(answer)});
    return true;
  };
  // The last step of both chains. Asked means that logind accepted the request, not that it has
  // been carried out.
  auto asked = [failed, reply](const QDBusMessage& answer) {
    if (!failed(answer)) Deliver(reply, {Kind::Asked, {}, {}});
  };

  if (code == EW_RESTARTWINDOWS) {
    // The session of this process, or else this user's graphical one.
    QDBusMessage getSession =
        QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, "GetSession");
    getSession << QStringLiteral("auto");
    Call(d->system, getSession, d->calls, [d, failed, asked](const QDBusMessage& answer) {
      if (failed(answer)) return;
      // value(0) gives an invalid variant for an answer without arguments, hence an empty path
      // instead of a read out of bounds.
      const QString path = answer.arguments().value(0).value<QDBusObjectPath>().path();
      Call(d->system, QDBusMessage::createMethodCall(kLogind, path, kLogindSession, "Terminate"),
           d->calls, asked);
    });
    return;
  }

  // Asking first lets a refusal be reported with logind's own word for it, before any password
  // prompt comes up.
  Call(d->system, QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, can), d->calls,
       [d, failed, asked, reply, what, can, act](const QDBusMessage& answer) {
         if (failed(answer)) return;
         const QString allowed = answer.arguments().value(0).toString();
         // "challenge" means allowed once the user has authenticated, so it goes on like "yes";
         // "no" and "na" end here.
         if (allowed != QLatin1String("yes") && allowed != QLatin1String("challenge")) {
           Deliver(reply, {Kind::Unavailable, what,
                           QStringLiteral("The login manager (systemd-logind) does not let this "
                                          "session %1: %2 answers \"%3\".")
                               .arg(what, can, allowed)});
           return;
         }
         // Interactive: polkit may ask the user for a password.
         QDBusMessage request = QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, act);
         request << true;
         Call(d->system, request, d->calls, asked);
       });
}

void LinuxSession::ExitWindowsExec(const QString& program, const QString& parameters, Reply reply) {
  const char* path = std::getenv("PATH");
  const std::string searchPath = path ? path : "";
  const auto found = FindOnSearchPath(program.toStdString(), searchPath);
  std::vector<std::string> arguments;
  // Words are split at white space alone and quotes have no meaning: `a "b c"` becomes the three
  // words `a`, `"b` and `c"`.
  for (const QString& word : parameters.simplified().split(' ', Qt::SkipEmptyParts))
    arguments.push_back(word.toStdString());
  // A program that is not found and a missing terminal both end as CannotRun.
  const auto command = found ? DosTerminalCommand(*found, arguments, searchPath) : std::nullopt;
  if (!command) {
    Deliver(reply, {Kind::CannotRun, {}, {}});
    return;
  }
  // Detached: the program outlives the strip if the user ends it meanwhile.
  Deliver(reply, {StartDetached(*command) ? Kind::Asked : Kind::CannotRun, {}, {}});
}

void LinuxSession::ActivateScreenSaver() {
  Private* d = d_.get();
  // Without a session bus the fallback runs at once, before this method returns.
  if (!d->session.isConnected()) {
    d->forceScreenSaver();
    return;
  }
  QDBusMessage setActive =
      QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "SetActive");
  setActive << true;
  // Only a service already running is the session's: none is started for this.
  setActive.setAutoStartService(false);
  auto fallBackUnlessActivated = [d](const QDBusMessage& answer) {
    // A reply without arguments counts as success. An error, a timeout or a `false` brings in the
    // fallback.
    const bool activated = answer.type() == QDBusMessage::ReplyMessage &&
                           (answer.arguments().isEmpty() || answer.arguments().value(0).toBool());
    if (!activated) d->forceScreenSaver();
  };
  // No prompt waits here: D-Bus's own timeout.
  Call(d->session, setActive, d->calls, fallBackUnlessActivated, kDBusDefaultTimeout);
}

}  // namespace tolvane
