// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"
#include "platform/types.h"

namespace tolvane {

// The characters a text buffer of GetWindowText and GetClassName holds, its
// terminating zero included.
inline constexpr int kWindowTextBuffer = 72;

// A window's caption as the window-information window shows it: at most
// kWindowTextBuffer - 1 characters as the reader sees them (never a part of
// one), without trailing blanks; leading blanks stay. "" for handle 0.
QString CaptionOf(WindowServices& windows, HWND window);
// A window's class name as shown: what the buffer holds, blanks kept. "" for handle 0.
QString ClassOf(WindowServices& windows, HWND window);
// A handle as shown: the whole window id in decimal, as `xwininfo -int` does.
QString HandleText(HWND window);

// The "Window Info" window: the caption, handle and class of the window under
// the pointer, of its parent and of its top-level ancestor (the
// primogenitor), looked up anew every 10 ms while the window is on the
// screen. While it is hidden, minimised or frozen its timer does not run, so
// it costs nothing then. Closing it hides it; it keeps its state until shown
// again.
class ID final : public QDialog {
  Q_OBJECT
 public:
  explicit ID(StripHost& host);

  // Declared first so that they outlive the controls they hold.
  SSPanel WinfoBackpanel;
  std::array<SSPanel, 9> Lb;
  std::array<SSPanel, 9> Dat;
  SSCheck ToggleStatus;
  SSCheck Check1;
  SSCommand Close;
  QTimer Timer1;

  bool Frozen = false;
  // Starts true, as the check box starts checked: the window floats from its
  // first showing, so that the box always tells the truth.
  bool OnTopWanted = true;

  void PollWindowUnderPointer();
  // What Dat(row) shows, as text (its caption is that text drawn literally).
  const QString& Value(int row) const { return values_.at(static_cast<std::size_t>(row)); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetValue(int row, const QString& text);
  void ShowWindow(int firstRow, HWND window);
  // Runs exactly while the lines can change and be seen.
  void UpdateTimer();

  StripHost& host_;
  WindowServices& windows_;
  HWND ownHandle_ = 0;
  std::array<QString, 9> values_;
};

// Shows the window-information window, not modally; the first call makes it,
// centred on the screen.
void ShowWindowInfo(StripHost& host, std::unique_ptr<ID>& form);

}  // namespace tolvane
