// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/about_box.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPainter>

#include "controls/bevel.h"
#include "controls/form_placement.h"
#include "controls/twips.h"

namespace tolvane {

namespace {

// Geometry in twips.
constexpr int kWidth = 8700;
constexpr int kMargin = 240;
constexpr int kBorderTop = 1140;
constexpr int kRowPitch = 255;
constexpr int kCaptionLeft = 360;
constexpr int kCaptionWidth = 2520;
// 360 + 2520 + 60 puts the values at 2940, leaving a gap of 60 after the captions.
constexpr int kValueLeft = kCaptionLeft + kCaptionWidth + 60;
// The 13 must equal the number of rows in the constructor's table. 13 * 255 + 120 gives 3435: the
// rows, with 60 twips free above and below them.
constexpr int kBorderHeight = 13 * kRowPitch + 120;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
// The button follows the bordered area, so more rows push it down and make the window taller: 1140
// + 3435 + 150 gives 4725, and the window height becomes 5250.
constexpr int kButtonTop = kBorderTop + kBorderHeight + 150;
constexpr int kHeight = kButtonTop + kButtonHeight + 150;

// "#0.00"
QString TwoDecimals(float number) { return QString::number(number, 'f', 2); }

// Str$(n): a blank before a number that is not negative.
QString BasicStr(int number) {
  // The blank takes the place of a minus sign: 45 becomes " 45" and -3 stays "-3".
  return (number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(number);
}

}  // namespace

void DrawRaisedBorder(QPainter& painter, const QWidget& window) {
  painter.save();
  painter.setPen(QPen(colours::Highlight, 1));
  const int right = window.width() - 1;
  const int bottom = window.height() - 1;
  // Both highlight lines stop one pixel short of the far corner, which leaves the top right and
  // bottom left corners to the shadow lines. In a window 100 pixels wide, right is 99 and this
  // line ends at 98.
  painter.drawLine(0, 0, right - 1, 0);
  painter.drawLine(0, 0, 0, bottom - 1);
  painter.setPen(QPen(colours::Shadow, 1));
  painter.drawLine(0, bottom, right, bottom);
  painter.drawLine(right, 0, right, bottom);
  painter.restore();
}

void DrawSunkenBorder(QPainter& painter, const QWidget& control) {
  painter.save();
  // geometry() is in the coordinates of the control's parent, so the painter must be drawing on
  // that parent.
  const QRect r = control.geometry();
  const int left = r.left() - 1;
  const int top = r.top() - 1;
  // Left plus width is the first column outside the control. With left 10 and width 50 the
  // vertical lines fall on 9 and 60, so the control does not cover them.
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  painter.setPen(QPen(colours::Shadow, 1));
  painter.drawLine(left, top, right - 1, top);
  painter.drawLine(left, top, left, bottom - 1);
  painter.setPen(QPen(colours::Highlight, 1));
  painter.drawLine(left, bottom, right, bottom);
  painter.drawLine(right, top, right, bottom);
  painter.restore();
}

QString GroupedDigits(std::uint64_t number) {
  if (number == 0) return {};
  const QString digits = QString::number(number);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come are a multiple of three. For 1234567 that is
    // at i = 1 and i = 4, giving 1,234,567; the test for i > 0 keeps 123456 from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Creates and places the labels with stand-by texts, then lets Fill replace them. The labels are
// members as well as children of the dialog: as members they are destroyed before the base class
// deletes its children, and each leaves the child list as it goes, so none is deleted twice.
frmAbout::frmAbout(StripHost& host)
    : QDialog(&host.MainForm(), kDialogWindow), cmdOK(QStringLiteral("&OK")), host_(host) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Tolvane"));
  setFont(SmallFont(twips));
  setFixedSize(twips.ToPixelsX(kWidth), twips.ToPixelsY(kHeight));
  QPalette grey = palette();
  grey.setColor(QPalette::Window, colours::Face);
  grey.setColor(QPalette::WindowText, colours::Text);
  setPalette(grey);
  setAutoFillBackground(true);

  imgIcon.setParent(this);
  imgIcon.setObjectName(QStringLiteral("imgIcon"));
  twips.Place(imgIcon, kMargin, kMargin, 480, 480);
  QIcon emblem;
  for (const char* name : {"tolvane.png", "tolvane-32.png", "tolvane-48.png"})
    emblem.addFile(QStringLiteral(":/images/") + QLatin1String(name));
  // Asks for the label's own size, so the label must be placed first.
  imgIcon.setPixmap(emblem.pixmap(imgIcon.size()));

  QFont titleFont = font();
  // Relies on SmallFont setting a size in pixels; a font set in points reports -1 here.
  titleFont.setPixelSize(font().pixelSize() * 2);
  titleFont.setBold(true);
  // Siblings added later are stacked on top, so the shadow must be index 0 and the real title
  // index 1.
  for (std::size_t i = 0; i < lblAppName.size(); ++i) {
    QLabel& title = lblAppName[i];
    title.setParent(this);
    title.setObjectName(QStringLiteral("lblAppName(%1)").arg(i));
    title.setFont(titleFont);
    // The grey one lies behind, a little down and to the right: a shadow.
    const int offset = i == 0 ? 30 : 0;
    twips.Place(title, 960 + offset, 180 + offset, 3600, 540);
    QPalette colour = title.palette();
    colour.setColor(QPalette::WindowText, i == 0 ? colours::Shadow : colours::Text);
    title.setPalette(colour);
  }
  lblVersion.setParent(this);
  lblVersion.setObjectName(QStringLiteral("lblVersion"));
  twips.Place(lblVersion, 960, 760, 3600, kRowPitch);

  lblBorder.setParent(this);
  lblBorder.setObjectName(QStringLiteral("lblBorder"));
  twips.Place(lblBorder, kMargin, kBorderTop, kWidth - 2 * kMargin, kBorderHeight);

  struct Row {
    const char* caption;
    QLabel& value;
    const char* name;
    const char* designText;
  };
  // Entry i gets its caption from lblMisc[i], so the table must not grow beyond that array. The
  // last text of each entry stays visible wherever Fill has nothing to put in its place.
  const Row rows[] = {
      {"Operating System:", lblWinVer, "lblWinVer", "Windows Version"},
      {"Operating Mode:", lblWinMode, "lblWinMode", "Windows Mode"},
      {"CPU Type:", lblCPU, "lblCPU", "CPU"},
      {"Math Coprocessor:", lblMathCo, "lblMathCo", "Math Coprocessor"},
      {"Total Free Memory:", lblTotalFreeMem, "lblTotalFreeMem", "Total Free Memory"},
      {"Largest Free Memory Block:", lblLargestFreeBlock, "lblLargestFreeBlock",
       "Largest Free Memory Block"},
      {"Free User Resources:", lblUserFree, "lblUserFree", "Free User Resources"},
      {"Free GDI Resources:", lblGDIFree, "lblGDIFree", "FreeGDIResources"},
      {"Database Version:", lblDBVer, "lblDBVer", "Database Version"},
      {"Database Path:", lblDBPath, "lblDBPath", "Database Path"},
      {"Last Database Cleanup:", lblDBCleanDate, "lblDBCleanDate", "Last Database Cleanup Date"},
      {"Windows Directory:", lblWinDir, "lblWinDir", "Windows Directory"},
      {"Windows System Directory:", lblWinSysDir, "lblWinSysDir", "Windows System Directory"},
  };
  int top = kBorderTop + 60;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    QLabel& caption = lblMisc[i];
    caption.setParent(this);
    caption.setObjectName(QStringLiteral("lblMisc(%1)").arg(i));
    caption.setText(QString::fromLatin1(rows[i].caption));
    twips.Place(caption, kCaptionLeft, top, kCaptionWidth, kRowPitch);
    QLabel& value = rows[i].value;
    value.setParent(this);
    value.setObjectName(QString::fromLatin1(rows[i].name));
    value.setText(QString::fromLatin1(rows[i].designText));
    // The width left is 8700 - 2940 - 360, which is 5400, so the right margin equals the left one.
    twips.Place(value, kValueLeft, top, kWidth - kValueLeft - kCaptionLeft, kRowPitch);
    top += kRowPitch;
  }
  // Plain text keeps a path that contains markup characters from being read as rich text. The
  // search finds only labels that already have a parent, so it must follow the placing above.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  cmdOK.setParent(this);
  cmdOK.setObjectName(QStringLiteral("cmdOK"));
  cmdOK.setDefault(true);
  twips.Place(cmdOK, (kWidth - kButtonWidth) / 2, kButtonTop, kButtonWidth, kButtonHeight);
  connect(&cmdOK, &QAbstractButton::clicked, this, &QDialog::accept);

  // This and the time must be set before Fill, which displays both.
  databasePath = QDir::currentPath();
  cleanupTime = host.clock().Now();
  Fill();
}

// Runs however the box was closed, and uses the host, which must therefore outlive it.
frmAbout::~frmAbout() { host_.StartTipTimer(); }

void frmAbout::Fill() {
  SystemQueries& system = host_.systemQueries();
  const std::uint32_t f = system.GetWinFlags();
  const std::uint32_t v = system.GetVersion();
  // Qt keeps override cursors on a stack, so the restore at the end must always be reached; an
  // early return in between would leave the wait cursor showing.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (QLabel& title : lblAppName) title.setText(QString::fromLatin1(kApplicationTitle));
  lblVersion.setText(QStringLiteral("Version ") + TwoDecimals(kProgramVersion));
  CentreForm(*this, system.GetScreenMetrics());

  // This system's own name: "Microsoft Windows" and a version would name
  // one that is not running here.
  lblWinVer.setText(QString::fromStdString(system.GetOperatingSystemName()));
  // Separate tests rather than a chain: if several flags are set the last match wins, and if none
  // is set the text from the constructor stays. The CPU tests below work the same way.
  if (f & WF_STANDARD) lblWinMode.setText(QStringLiteral("Standard"));
  if (f & WF_ENHANCED) lblWinMode.setText(QStringLiteral("Enhanced"));
  if (f & WF_CPU286) lblCPU.setText(QStringLiteral("80286"));
  if (f & WF_CPU386) lblCPU.setText(QStringLiteral("80386"));
  if (f & WF_CPU486) lblCPU.setText(QStringLiteral("80486"));
  lblMathCo.setText(f & WF_80x87 ? QStringLiteral("Present") : QStringLiteral("Not Present"));
  // 2097152 bytes give "2,048K"; below 1024 bytes the quotient is 0, GroupedDigits returns nothing
  // and only the K is left.
  lblTotalFreeMem.setText(GroupedDigits(system.GetFreeSpace(0) / 1024) + 'K');
  lblLargestFreeBlock.setText(GroupedDigits(system.GlobalCompact(0xFFFFFFFF) / 1024) + 'K');

  // The lowest byte holds the major version and the next one the minor, so 0x0A03 is read as 3 and
  // 10.
  const unsigned major = v & 0xFF;
  const unsigned minor = v >> 8 & 0xFF;
  // For versions before 3.10, or when the heap query fails, both resource labels keep the texts
  // from the constructor.
  if (major > 3 || (major == 3 && minor >= 10)) {
    SYSHEAPINFO heap;
    if (system.SystemHeapInfo(heap)) {
      lblUserFree.setText(BasicStr(heap.wUserFreePercent) + '%');
      lblGDIFree.setText(BasicStr(heap.wGDIFreePercent) + '%');
    }
  }
  lblDBVer.setText(TwoDecimals(kDatabaseVersion));
  // Paths keep their case: on Linux another case names another file.
  lblDBPath.setText(databasePath);
  // In Qt's formats small mm means minutes and capital MM months, so the case of the letters
  // matters.
  lblDBCleanDate.setText(
      QStringLiteral("at ") + cleanupTime.time().toString(QStringLiteral("hh:mm")) +
      QStringLiteral(" on ") + cleanupTime.date().toString(QStringLiteral("MM-dd-yyyy")));
  lblWinDir.setText(QString::fromStdString(system.GetWindowsDirectory()));
  lblWinSysDir.setText(QString::fromStdString(system.GetSystemDirectory()));
  QApplication::restoreOverrideCursor();
}

// The borders go on after the base class has painted, or it could cover them. lblBorder is a
// direct child of the dialog, so its geometry fits this painter.
void frmAbout::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  DrawRaisedBorder(painter, *this);
  DrawSunkenBorder(painter, lblBorder);
}

void OpenAboutBox(StripHost& host) {
  host.HideTip();
  // Made on the stack after the tip is hidden; its destructor restarts the tip timer once RunModal
  // has returned.
  frmAbout box(host);
  host.RunModal(box);
}

}  // namespace tolvane
