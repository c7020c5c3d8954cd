// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>

#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"

class QPainter;

namespace tolvane {

// Four one-pixel lines just inside the window: highlight at the top and on
// the left, shadow at the bottom and on the right, the far ends one pixel
// longer so that the corners close.
void DrawRaisedBorder(QPainter& painter, const QWidget& window);
// Four one-pixel lines on the control's container around it: shadow above
// and on the left, highlight below and on the right.
void DrawSunkenBorder(QPainter& painter, const QWidget& control);

// Format(n, "###,###,###"): thousands apart with commas, nothing for 0.
QString GroupedDigits(std::uint64_t number);

// The about box: the program's name and version and a short summary of the
// system. Its values are set when it is made, so each opening shows the
// current directory and time of that opening. Unloading it restarts the
// tip timer.
class frmAbout final : public QDialog {
  Q_OBJECT
 public:
  explicit frmAbout(StripHost& host);
  ~frmAbout() override;
  frmAbout(const frmAbout&) = delete;
  frmAbout& operator=(const frmAbout&) = delete;

  static constexpr const char* kApplicationTitle = "Tolvane";
  static constexpr float kProgramVersion = 1.01F;
  static constexpr float kDatabaseVersion = 1.01F;

  std::array<QLabel, 2> lblAppName;
  QLabel lblVersion;
  QLabel lblBorder;
  QLabel imgIcon;
  std::array<QLabel, 13> lblMisc;
  QLabel lblWinVer;
  QLabel lblWinMode;
  QLabel lblCPU;
  QLabel lblMathCo;
  QLabel lblTotalFreeMem;
  QLabel lblLargestFreeBlock;
  QLabel lblUserFree;
  QLabel lblGDIFree;
  QLabel lblDBVer;
  QLabel lblDBPath;
  QLabel lblDBCleanDate;
  QLabel lblWinDir;
  QLabel lblWinSysDir;
  SSCommand cmdOK;

  // What the box was loaded with.
  QString databasePath;
  QDateTime cleanupTime;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fill();

  StripHost& host_;
};

// Hides the tip and shows the about box modally.
void OpenAboutBox(StripHost& host);

}  // namespace tolvane
