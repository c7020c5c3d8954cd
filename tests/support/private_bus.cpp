// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>

#include "desktop_tools.h"

namespace tolvane::desktop {

namespace {

// Generous: python starts slowly on a busy machine.
constexpr int kStartDeadline = 30000;

// Unwraps variants by recursion, so a text inside a variant is still quoted. Object paths stay
// bare, which keeps them distinct from texts in the expected strings. Types that QVariant cannot
// turn into text, such as lists, come out empty.
QString Shown(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusVariant>())
    return Shown(value.value<QDBusVariant>().variant());
  if (value.userType() == QMetaType::QString) return '"' + value.toString() + '"';
  if (value.userType() == qMetaTypeId<QDBusObjectPath>())
    return value.value<QDBusObjectPath>().path();
  return value.toString();
}

}  // namespace

// Each early return leaves connection_ as the header initialises it, so a caller must ask
// Started() before using the bus.
PrivateBus::PrivateBus(Type type) : type_(type) {
  if (!directory_.isValid()) return;
  const QString config = directory_.filePath("bus.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(
      QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>%1</type>\n"
                     "  <listen>unix:dir=%2</listen>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
          .arg(type == Type::System ? "system" : "session", directory_.path())
          .toUtf8());
  file.close();
  // With --nofork the daemon stays a direct child that daemon_ can kill. The configuration names
  // only a directory to listen in, so the daemon picks the socket itself and the real address has
  // to be read from its standard output.
  daemon_.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config});
  // One deadline covers the whole loop: each wait gets only the time that is left. The address may
  // arrive in pieces, so reading goes on until the newline; a daemon that exits or cannot be
  // started ends the wait early.
  QDeadlineTimer deadline(kStartDeadline);
  QByteArray printed;
  while (!printed.contains('\n') && daemon_.waitForReadyRead(int(deadline.remainingTime())))
    printed += daemon_.readAllStandardOutput();
  address_ = QString::fromUtf8(printed).trimmed();
  if (address_.isEmpty()) return;
  // Qt keeps connections by name, and the directory's path makes this one unique, so several buses
  // can live in one process. The destructor must build the same name.
  connection_ = QDBusConnection::connectToBus(address_, "test-bus-" + directory_.path());
}

// Mocks go before the daemon they talk to. The temporary directory is declared before daemon_ and
// so is removed after it, once nothing listens there.
PrivateBus::~PrivateBus() {
  QDBusConnection::disconnectFromBus("test-bus-" + directory_.path());
  for (auto& mock : mocks_) {
    mock->kill();
    mock->waitForFinished();
  }
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.kill();
    daemon_.waitForFinished();
  }
}

bool PrivateBus::StartMock(const QStringList& arguments, const QString& name) {
  if (!Started()) return false;
  auto mock = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only the child's copy of the environment changes; the test process keeps its own bus
  // addresses.
  environment.insert(type_ == Type::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
                     address_);
  mock->setProcessEnvironment(environment);
  mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList command{"-m", "dbusmock"};
  if (type_ == Type::System) command << "--system";
  // Debian's own python3, where python3-dbusmock lives.
  mock->start("/usr/bin/python3", command + arguments);
  QProcess& started = *mock;
  // Stored before the wait, so the destructor also ends a mock whose name never appeared. The
  // reference taken above stays valid because the vector moves pointers, not processes.
  mocks_.push_back(std::move(mock));
  return WaitFor(
      [&] {
        // The name alone is not enough: a mock that has exited does not count, even if something
        // else owns the name.
        return started.state() != QProcess::NotRunning &&
               connection_.interface()->isServiceRegistered(name).value();
      },
      kStartDeadline);
}

QStringList PrivateBus::MockCalls(const QString& name, const QString& path) {
  const QDBusMessage reply = connection_.call(
      QDBusMessage::createMethodCall(name, path, "org.freedesktop.DBus.Mock", "GetCalls"));
  if (reply.type() != QDBusMessage::ReplyMessage) return {"error: " + reply.errorMessage()};
  QStringList calls;
  // Qt leaves an array of structures undecoded in a QDBusArgument, so it is walked by hand below.
  const QDBusArgument log = reply.arguments().value(0).value<QDBusArgument>();
  log.beginArray();
  while (!log.atEnd()) {
    quint64 when = 0;
    QString method;
    QVariantList arguments;
    log.beginStructure();
    // The fields must be read in the order they were sent. The time is read only to get past it.
    log >> when >> method >> arguments;
    log.endStructure();
    QStringList shown;
    for (const QVariant& argument : arguments) shown << Shown(argument);
    // A call of Add with the text a and the number 5 becomes Add("a", 5); one without arguments
    // becomes Add().
    calls << method + '(' + shown.join(", ") + ')';
  }
  log.endArray();
  return calls;
}

}  // namespace tolvane::desktop
