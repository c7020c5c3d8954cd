// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/form_placement.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tolvane {

void CentreForm(QWidget& form, const ScreenMetrics& screen) {
  form.move((screen.widthPixels - form.width()) / 2, (screen.heightPixels - form.height()) / 2);
}

bool AllowsTopmostWindows(std::uint32_t version) {
  const std::uint32_t low = version & 0xFFFF;
  const QString text = QString::number(low & 0xFF) + '.' + QString::number((low >> 8) & 0xFF);
  return text.toDouble() >= 3.1;
}

void SetStayOnTop(WindowServices& windows, HWND window, bool onTop) {
  windows.SetWindowPos(window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE);
}

bool IsApplicationWindow(HWND window) {
  // The windows Qt has made: far fewer than the widgets, asked every second.
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [window](const QWindow* qtWindow) {
    // winId() would make a window that was never made: that one cannot be active.
    return qtWindow->handle() && static_cast<HWND>(qtWindow->winId()) == window;
  });
}

}  // namespace tolvane
