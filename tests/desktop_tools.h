// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the desktop tests share: running the desktop's own tools and waiting
// for the window manager, which acts in its own time.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvane::desktop {

struct Output {
  int status = -1;  // -1 when the tool crashed or hung
  QString text;     // standard output and error together
};

Output RunTool(const QString& program, const QStringList& arguments);

// Polls until `check` holds or the deadline passes, running the event loop
// meanwhile as the program does between events.
bool WaitFor(const std::function<bool()>& check, int milliseconds = 10000);

// A property of a window as xprop prints it, e.g. "WM_NAME(STRING) = "x"".
QString Xprop(const QString& window, const QString& property);

struct Geometry {
  int x, y, width, height;
};

// The window's place on the screen, as xwininfo reports it.
std::optional<Geometry> WindowGeometry(const QString& window);

}  // namespace tolvane::desktop
