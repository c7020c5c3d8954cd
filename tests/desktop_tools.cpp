// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_tools.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace tolvane::desktop {

// Blocks for at most 10 seconds. The two channels are merged, so a tool's complaint lands in the
// same text as its answer and shows up in a failed test's message.
Output RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Also false when the program could not be started at all; that, too, gives status -1 and empty
  // text.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

// The check runs before the deadline is looked at, so it runs at least once, even with 0 ms, and
// once more after the last pause.
bool WaitFor(const std::function<bool()>& check, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!check()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

QString Xprop(const QString& window, const QString& property) {
  return RunTool("xprop", {"-id", window, property}).text.trimmed();
}

std::optional<Geometry> WindowGeometry(const QString& window) {
  const QString info = RunTool("xwininfo", {"-id", window}).text;
  if (!info.contains("Absolute")) return std::nullopt;
  auto value = [&info](const char* label) {
    const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
    const auto match = pattern.match(info);
    // A label that is not found gives -1.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return Geometry{value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                  value("Height")};
}

}  // namespace tolvane::desktop
