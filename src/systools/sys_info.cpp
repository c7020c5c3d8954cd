// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/sys_info.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <cmath>
#include <span>

#include "controls/form_placement.h"
#include "controls/twips.h"
#include "mainwindow/command_names.h"
#include "menus/menu_form.h"

namespace tolvane {

namespace {

// Geometry in twips.
constexpr int kWidth = 13200;
// One margin above the frames, one between them and the buttons and one below: 90 + 2670 + 90 +
// 375 + 90 = 3315.
constexpr int kHeight = 3315;
constexpr int kMargin = 90;
constexpr int kLeftFrameWidth = 5100;
// Holds six lines, the length of the longest tables: the last starts at 270 + 5 * 390 = 2220 and
// ends at 2520. A seventh would end at 2910, below the frame.
constexpr int kFrameHeight = 2670;
constexpr int kFirstLineTop = 270;
constexpr int kLinePitch = 390;
constexpr int kLineHeight = 300;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;

// One line of the report. The name becomes both the panel's object name and its key in `lines`, so
// BuildSystemReport must use the very same spelling, upper and lower case included.
struct LineDesign {
  const char* name;
  const char* tag;
};

constexpr LineDesign kWindowsLines[] = {
    {"DosVer", "DOS Version"},           {"WinVersion", "Windows Version (3.95+ is Windows 95)"},
    {"WinMod", "Windows Mode"},          {"CurrentTime", "Time since Windows started"},
    {"Buttons", "Mouse Button setting"}, {"clkSpeed", "Mouse Double-click speed"},
};
constexpr LineDesign kHardwareLines[] = {
    {"CPU", "Reported Processor type"},
    {"FreeMem", "Total Memory available"},
    {"VideoDriver", "Video driver name"},
    {"VideoRes", "Video Resolution"},
    {"NoofColours", "Number of colours available to Windows"},
};
constexpr LineDesign kGeneralLines[] = {
    {"MouseDriver", "Mouse driver name"},
    {"NetworkDriver", "Network driver name"},
    {"LanguageDriver", "Language driver name"},
    {"KeyboardDriver", "Keyboard driver name"},
    {"SystemDriver", "System Type"},
    {"ShellProg", "Shell program name"},
};

// Format(n, " ##"): a blank, then the number without leading zeros (none for 0).
QString BlankAndDigits(unsigned number) {
  // The callers add this to a text that already ends in a blank, so two blanks stand before the
  // digits.
  return QStringLiteral(" ") + (number == 0 ? QString() : QString::number(number));
}

// Moving over the widget itself, not over a child, hides the tip.
class HideTipOnMove final : public QObject {
 public:
  // The parent owns the filter, so it goes away with the dialog; host is only referenced and must
  // outlive it.
  HideTipOnMove(QObject& parent, StripHost& host) : QObject(&parent), host_(host) {}

 protected:
  // Returns false on every path, so the widget still gets the event; the filter only watches.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseMove) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // Qt hands a move that a child ignores on to its parent, so the filter can also see moves over
    // children. position() is in the widget's own coordinates, as childAt expects, and a child
    // found there means that the tip is left alone.
    if (widget && !widget->childAt(mouse->position().toPoint())) host_.HideTip();
    return false;
  }

 private:
  StripHost& host_;
};

// fromStdString reads the bytes as UTF-8; bytes that are not valid UTF-8 come out as replacement
// characters.
QString FromIni(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QString YesNo(std::uint64_t value) {
  return value != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

std::int64_t ColourCount(SystemQueries& system) {
  // One plane of 24 bits gives 1 * 2^24 = 16777216. The power is taken in floating point and
  // rounded to a 64-bit integer, since 32 bits per pixel already give 4294967296, more than 32
  // bits hold.
  return std::llround(system.GetDeviceCaps(PLANES) *
                      std::pow(2.0, system.GetDeviceCaps(BITSPIXEL)));
}

// Builds the controls from small tables, wires the buttons and then loads the first report. The
// three references are kept, not copied, so host, ini and the flag must outlive the window.
SysInfo::SysInfo(StripHost& host, IniFile& ini, Flag& sysInfoShown)
    : QDialog(&host.MainForm(), kDialogWindow),
      Windows3D(QStringLiteral("Operating System")),
      Hard(QStringLiteral("Hardware")),
      General(QStringLiteral("General Information")),
      CmdLess(QStringLiteral("<< &Back")),
      CmdMore(QStringLiteral("&Next >>")),
      Refresh(QStringLiteral("&Refresh")),
      CloseMe(QStringLiteral("&Close")),
      host_(host),
      ini_(ini),
      sysInfoShown_(sysInfoShown) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("SysInfo"));
  setWindowTitle(QStringLiteral("System Information"));
  setFont(SmallFont(twips));
  setFixedSize(twips.ToPixelsX(kWidth), twips.ToPixelsY(kHeight));

  Sys3D.setParent(this);
  Sys3D.setObjectName(QStringLiteral("Sys3D"));
  twips.Place(Sys3D, 0, 0, kWidth, kHeight);

  // The left edge is 90 + 5100 + 90 = 5280, which leaves 13200 - 5280 - 90 = 7830 for the width.
  const int rightFrameLeft = kMargin + kLeftFrameWidth + kMargin;
  const int rightFrameWidth = kWidth - rightFrameLeft - kMargin;
  // Refers to the frames, which exist already as members, and takes the line tables as spans
  // because their lengths differ.
  struct FrameDesign {
    SSFrame& frame;
    const char* name;
    int left;
    int width;
    std::span<const LineDesign> lines;
  };
  // Windows3D and General start at the same corner, and General spans the room of both other
  // frames. The two pages lie on top of each other, so only one may be visible at a time.
  const FrameDesign frames[] = {
      {Windows3D, "Windows3D", kMargin, kLeftFrameWidth, kWindowsLines},
      {Hard, "Hard", rightFrameLeft, rightFrameWidth, kHardwareLines},
      {General, "General", kMargin, kWidth - 2 * kMargin, kGeneralLines},
  };
  for (const FrameDesign& design : frames) {
    design.frame.setParent(&Sys3D);
    design.frame.setObjectName(QString::fromLatin1(design.name));
    twips.Place(design.frame, design.left, kMargin, design.width, kFrameHeight);
    int top = kFirstLineTop;
    for (const LineDesign& line : design.lines) {
      // The frame, as the Qt parent, deletes the panel; `lines` keeps a plain pointer to it and
      // owns nothing.
      auto* panel = new SSPanel(&design.frame);
      panel->setObjectName(QString::fromLatin1(line.name));
      panel->setProperty("tag", QString::fromLatin1(line.tag));
      panel->SetBevelOuter(Bevel::Inset);
      panel->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      twips.Place(*panel, kMargin, top, design.width - 2 * kMargin, kLineHeight);
      lines[panel->objectName()] = panel;
      top += kLinePitch;
    }
  }
  // The first page is the other two frames. Together with the disabled CmdLess below, this is the
  // state that ShowPage(false) sets.
  General.hide();

  struct ButtonDesign {
    SSCommand& button;
    const char* name;
    const char* tag;
  };
  const ButtonDesign buttons[] = {
      {CmdLess, "CmdLess", "View OS and Hardware Information"},
      {CmdMore, "CmdMore", "View General Information"},
      {Refresh, "Refresh", "Refresh display"},
      {CloseMe, "CloseMe", "Close System Information"},
  };
  const int buttonTop = kMargin + kFrameHeight + kMargin;
  // Spreads the four buttons from margin to margin: (13200 - 180 - 4860) / 3 = 2720, so they start
  // at 90, 4025, 7960 and 11895, and the last ends at 13110.
  const int buttonGap = (kWidth - 2 * kMargin - 4 * kButtonWidth) / 3;
  int left = kMargin;
  for (const ButtonDesign& design : buttons) {
    design.button.setParent(&Sys3D);
    design.button.setObjectName(QString::fromLatin1(design.name));
    design.button.setProperty("tag", QString::fromLatin1(design.tag));
    twips.Place(design.button, left, buttonTop, kButtonWidth, kButtonHeight);
    left += kButtonWidth + buttonGap;
  }
  CmdLess.setEnabled(false);

  connect(&CmdMore, &QAbstractButton::clicked, this, [this] { ShowPage(true); });
  connect(&CmdLess, &QAbstractButton::clicked, this, [this] { ShowPage(false); });
  connect(&Refresh, &QAbstractButton::clicked, this, [this] { BuildSystemReport(); });
  connect(&CloseMe, &QAbstractButton::clicked, this, [this] { Close(); });

  auto* hideTip = new HideTipOnMove(*this, host);
  for (QWidget* widget : {static_cast<QWidget*>(&Sys3D), static_cast<QWidget*>(&Hard),
                          static_cast<QWidget*>(&Windows3D)}) {
    // Without tracking, Qt reports moves only while a mouse button is held, and the filter would
    // miss plain hovering.
    widget->setMouseTracking(true);
    widget->installEventFilter(hideTip);
  }
  // Comes last: Load writes to the panels through `lines` and centres the window, so the panels
  // must exist and the size must be set by now.
  Load();
}

void SysInfo::Load() {
  setCursor(Qt::WaitCursor);
  CentreForm(*this, host_.systemQueries().GetScreenMetrics());
  BuildSystemReport();
  // When this does not hold, the window is not asked to float and version31_ stays false.
  if (AllowsTopmostWindows(host_.systemQueries().GetVersion())) {
    version31_ = true;
    // winId() makes the native window if there is none yet, so there is a handle to pass even
    // before the first showing.
    SetStayOnTop(host_.windows(), static_cast<HWND>(winId()), true);
  }
  unsetCursor();
}

// at() throws std::out_of_range for a name that is not in the line tables, where operator[] would
// add a null panel.
void SysInfo::SetLine(const char* name, const QString& caption) {
  lines.at(QString::fromLatin1(name))->SetCaption(caption);
}

// Asks for every fact anew and replaces the captions. Load, the Refresh button and resizeEvent
// call it, so what a line shows is as old as the last of these calls.
void SysInfo::BuildSystemReport() {
  SystemQueries& system = host_.systemQueries();
  const std::uint32_t v = system.GetVersion();
  const std::uint32_t f = system.GetWinFlags();
  const auto has = [f](std::uint32_t mask) { return YesNo(f & mask) == QLatin1String("Yes"); };

  // The version packs four bytes: from the highest down, DOS major, DOS minor, Windows minor and
  // Windows major. 0x05000A03 thus reads as DOS 5.0 and Windows 3.10.
  SetLine("DosVer", QStringLiteral("DOS Version ") + BlankAndDigits(v >> 24 & 0xFF) + '.' +
                        QString::number(v >> 16 & 0xFF) + QStringLiteral(" detected"));
  SetLine("WinVersion", QStringLiteral("Windows Version ") + BlankAndDigits(v & 0xFF) + '.' +
                            QString::number(v >> 8 & 0xFF) + QStringLiteral(" detected"));
  SetLine("FreeMem",
          QString::number(system.GetFreeSpace(0)) +
              QStringLiteral(" bytes of Real and Virtual memory is currently available"));

  QString processor = QStringLiteral("Unknown Processor detected");
  const std::pair<std::uint32_t, const char*> processors[] = {
      {WF_CPU086, "8086 Processor detected"},
      {WF_CPU186, "80186 Processor detected"},
      {WF_CPU286, "80286 Processor detected"},
      {WF_CPU386, "80386 Processor detected"},
      {WF_CPU486, "80486 (or higher) Processor detected"},
  };
  // The first mask found set decides the text; with none set, the text for an unknown processor
  // stays.
  for (const auto& [mask, text] : processors) {
    if (has(mask)) {
      processor = QString::fromLatin1(text);
      break;
    }
  }
  SetLine("CPU",
          processor + (has(WF_80x87) ? QStringLiteral(" with internal or external coprocessor.")
                                     : QStringLiteral(" with no coprocessor")));

  QString mode = QStringLiteral("!!WARNING!! Unknown Mode");
  if (has(WF_ENHANCED))
    mode = QStringLiteral("Windows is in 386 Enhanced Mode");
  else if (has(WF_PMODE))
    mode = QStringLiteral("Windows is in Protected Mode");
  else if (has(WF_STANDARD))
    mode = QStringLiteral("Windows is in Standard Mode");
  // These texts begin with a blank because they are joined straight onto the mode text.
  QString frame = QStringLiteral(" With no EMS Frame");
  if (has(WF_LARGEFRAME))
    frame = QStringLiteral(" With a large EMS Frame");
  else if (has(WF_SMALLFRAME))
    frame = QStringLiteral(" With a small EMS Frame");
  SetLine("WinMod", mode + frame);

  // A snapshot: no timer drives this window, so the count moves on only when the report is built
  // again.
  SetLine("CurrentTime", QStringLiteral("Windows started ") +
                             QString::number(system.GetCurrentTime()) +
                             QStringLiteral(" milliseconds ago"));
  // Asked once and used for the button line and for the driver line further down, so the two
  // cannot disagree within one report.
  const bool mouse = system.GetSystemMetrics(SM_MOUSEPRESENT) != 0;
  if (!mouse)
    SetLine("Buttons", QStringLiteral("No mouse detected"));
  else if (system.GetSystemMetrics(SM_SWAPBUTTON) != 0)
    SetLine("Buttons", QStringLiteral("Left-handed mouse detected"));
  else
    SetLine("Buttons", QStringLiteral("Right-handed mouse detected"));
  SetLine("clkSpeed", QStringLiteral("Mouse double-click speed is ") +
                          QString::number(system.GetDoubleClickTime()) +
                          QStringLiteral(" milliseconds"));
  // An empty entry still gives a line, with nothing between the quotes.
  SetLine("VideoDriver", '\'' + FromIni(ini_.SystemIniValue("boot.description", "display.drv")) +
                             '\'' + QStringLiteral(" Video Drivers Active"));
  const ScreenMetrics screen = system.GetScreenMetrics();
  SetLine("VideoRes", QStringLiteral("Video Resolution is ") + QString::number(screen.widthPixels) +
                          QStringLiteral(" x ") + QString::number(screen.heightPixels));
  SetLine("NoofColours", QStringLiteral("A Palette of ") + QString::number(ColourCount(system)) +
                             QStringLiteral(" colours is available"));

  SetLine("MouseDriver", mouse ? '\'' +
                                     FromIni(ini_.SystemIniValue("boot.description", "mouse.drv")) +
                                     QStringLiteral("' Mouse Driver Active")
                               : QStringLiteral("No Mouse Driver Active"));
  // Upper-casing makes the comparison ignore case, while the line keeps the case of the entry: "No
  // Network Installed" appears as it is, without quotes. Other values are quoted and followed by
  // "Network in use".
  const QString network = FromIni(ini_.SystemIniValue("boot.description", "network.drv"));
  SetLine("NetworkDriver", network.toUpper() == QLatin1String("NO NETWORK INSTALLED")
                               ? network
                               : '\'' + network + QStringLiteral("' Network in use"));
  SetLine("LanguageDriver", '\'' +
                                FromIni(ini_.SystemIniValue("boot.description", "language.dll")) +
                                QStringLiteral("' Default Language Driver Active"));
  SetLine("KeyboardDriver", '\'' +
                                FromIni(ini_.SystemIniValue("boot.description", "keyboard.typ")) +
                                QStringLiteral("' Keyboard Driver Active"));
  SetLine("SystemDriver", '\'' + FromIni(ini_.SystemIniValue("boot.description", "system.drv")) +
                              QStringLiteral("' Computer reported"));
  // Read from the section "boot", unlike the driver lines above, which take their texts from
  // "boot.description".
  SetLine("ShellProg", QStringLiteral("Windows is using '") +
                           FromIni(ini_.SystemIniValue("boot", "Shell")) +
                           QStringLiteral("' as it's Shell"));
}

// Sets all five controls from the one argument, so the page and the buttons cannot drift apart:
// the enabled button is the one that leads to the other page.
void SysInfo::ShowPage(bool general) {
  General.setVisible(general);
  Hard.setVisible(!general);
  Windows3D.setVisible(!general);
  CmdLess.setEnabled(general);
  CmdMore.setEnabled(!general);
}

// The Close button, closeEvent and reject(), which Qt calls for the Escape key, all end here. The
// mark and the flag must change along with the hiding, or the menu would still show the window as
// open.
void SysInfo::Close() {
  host_.Menus().Entry(entry::kSystemInformation).setChecked(false);
  sysInfoShown_ = kFalse;
  hide();
}

// Qt sends a resize event when the window is first shown too, so the report is then built once
// more after the one in Load.
void SysInfo::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  BuildSystemReport();
}

// Ignoring the event refuses Qt's own closing, so hiding is left to Close, which also updates the
// menu and the flag.
void SysInfo::closeEvent(QCloseEvent* event) {
  // The window manager's close button closes it as Close does.
  event->ignore();
  Close();
}

void ToggleSysInfo(StripHost& host, IniFile& ini, Flag& sysInfoShown,
                   std::unique_ptr<SysInfo>& window) {
  // Goes by the window itself and not by the flag, which is only written here.
  if (window && window->isVisible()) {
    window->hide();
    sysInfoShown = kFalse;
    return;
  }
  // Later calls reuse the window with the references it took when it was made. They must pass the
  // same flag, since Close clears the one stored then.
  if (!window) window = std::make_unique<SysInfo>(host, ini, sysInfoShown);
  window->show();
  sysInfoShown = kTrue;
}

}  // namespace tolvane
