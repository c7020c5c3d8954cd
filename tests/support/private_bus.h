// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A D-Bus daemon of a test's own, standing for the system or the session
// bus, and python3-dbusmock services on it. Everything it starts ends with it.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace tolvane::desktop {

class PrivateBus {
 public:
  enum class Type { System, Session };

  explicit PrivateBus(Type type);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // False when the daemon did not start.
  bool Started() const { return connection_.isConnected(); }
  const QString& Address() const { return address_; }
  // The test's own connection to the bus.
  QDBusConnection& Connection() { return connection_; }

  // Runs `python3 -m dbusmock` on this bus with these arguments and returns
  // once `name` is owned on the bus; false when it never is.
  bool StartMock(const QStringList& arguments, const QString& name);

  // The calls a mock's object has had, oldest first, each as
  // Method(argument, ...) with texts in double quotes; one "error: ..."
  // entry when they cannot be read.
  QStringList MockCalls(const QString& name, const QString& path);

 private:
  Type type_;
  QTemporaryDir directory_;
  QProcess daemon_;
  std::vector<std::unique_ptr<QProcess>> mocks_;
  QString address_;
  QDBusConnection connection_{QString()};
};

}  // namespace tolvane::desktop
