// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/sys_form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWindow>

#include "clock/time_formats.h"
#include "clock/time_frame.h"
#include "controls/form_placement.h"
#include "mainwindow/commands.h"
#include "mainwindow/show_help.h"
#include "mainwindow/when_shown.h"
#include "resources/resources.h"
#include "settings/setup_select.h"
#include "systools/about_box.h"
#include "systools/confirm.h"
#include "systools/program_messages.h"

namespace tolvane {

namespace {

using strip::kButtonSize;
using strip::kCellMargin;
using strip::kCellSize;

// Builds the docked strip, runs its timers and carries out the commands of its buttons and menus.
// The constructor sets up widgets and timers but starts no timer; StartUp then loads the settings,
// starts the timers and lets ApplyRestrictions stop what is not allowed before a toolbar is shown.
// Clicks reach ButtonClick and menu choices reach MenuCommand, and both look up a Command and run
// it on the strip. CurrentToolbar is the shared state that ShowToolbar, the clock tick, the menu
// checks and the saved settings follow. Once EndProgram has set ending_, the command paths stop
// early.
constexpr int kStripHeight = 420;
// Taller than the strip, so the window cuts off its lower edge: at 15 twips to the pixel it is 29
// pixels against 28.
constexpr int kSpineHeight = 435;
constexpr int kContainerWidth = 8625;
constexpr int kPictureCell = 21;  // pixels of one cell of the image strip

const char* const kContainerNames[6] = {"Main", "Task", "TimePnl", "Winfo", "CDPanel", "MMPanel"};

// Button indices that exist: every even number 0..58 but these.
bool ButtonExists(int index) {
  // LoadButtonImages calls Button.at for each index accepted here, and at throws on a missing key,
  // so this list must match the buttons really added.
  return index % 2 == 0 && index >= 0 && index <= 58 && index != 4 && index != 8 && index != 16 &&
         index != 42 && index != 52;
}

// Cells run left to right, 12 to a row: cell 30 is column 6 of row 2, so its corner is at pixel
// (126, 42).
QPixmap Cell(const QPixmap& strip, int cell) {
  return strip.copy((cell % 12) * kPictureCell, (cell / 12) * kPictureCell, kPictureCell,
                    kPictureCell);
}

}  // namespace

SysForm::SysForm(Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      ini(*platform.profile, *platform.ui),
      captionClock(*platform.windows, *platform.clock, settings.LeftAlign, IsApplicationWindow),
      tooltips(*platform.windows, *platform.system, settings, *this),
      Spine(this),
      platform_(platform),
      twips_(platform.system->GetScreenMetrics()) {
  setObjectName(QStringLiteral("SysForm"));
  setWindowTitle(QStringLiteral("Tolvane"));
  setFont(SmallFont(twips_));
  menuForm.SetFont(font());
  InitResources();
  setWindowIcon(QIcon(QStringLiteral(":/images/tolvane-48.png")));
  DateTime.setObjectName(QStringLiteral("DateTime"));
  DateTime.setInterval(900);
  connect(&DateTime, &QTimer::timeout, this, &SysForm::UpdateTimeDisplay);
  AlarmTimer.setObjectName(QStringLiteral("AlarmTimer"));
  AlarmTimer.setInterval(900);
  connect(&AlarmTimer, &QTimer::timeout, this, [this] { CheckAlarms(); });
  CaptionTimer.setObjectName(QStringLiteral("CaptionTimer"));
  CaptionTimer.setInterval(900);
  connect(&CaptionTimer, &QTimer::timeout, this, [this] { captionClock.CaptionClockTick(); });
  platform_.shell->SetEndRequestHandler([this] { EndOnRequest(); });
  // Comes last because the toolbars take the strip as their host while they are built, and reach
  // twips_ and the platform through it.
  BuildStrip();
}

// The handler captures a bare this, so it is replaced with an empty one before the strip goes.
SysForm::~SysForm() { platform_.shell->SetEndRequestHandler({}); }

// The parent owns the panel. XBackPnl only finds it again by index, so a second panel with the
// same index would take the first one's place in the map.
SSPanel& SysForm::AddSection(QWidget& parent, int index, int left, int width) {
  auto* panel = new SSPanel(&parent);
  panel->setObjectName(QStringLiteral("XBackPnl(%1)").arg(index));
  twips_.Place(*panel, left, 0, width, kCellSize);
  XBackPnl[index] = panel;
  // Moving over a section hides the tip, but for the sections with tips of their own.
  if (index != 19 && index != 20 && index != 25) tooltips.HideTipOnMouseMove(*panel);
  return *panel;
}

// The index is the key in Button, the argument of ButtonClick and the number of the picture in
// LoadButtonImages. The tag is kept as a property because StartAccessory and StartSystemEditor
// read it back.
PictureButton& SysForm::AddButton(QWidget& section, int index, int left, const char* tag) {
  auto* button = new PictureButton(&section);
  button->setObjectName(QStringLiteral("Button(%1)").arg(index));
  button->setProperty("tag", QString::fromLatin1(tag));
  twips_.Place(*button, left, kCellMargin, kButtonSize, kButtonSize);
  connect(button, &QAbstractButton::clicked, this, [this, index] { ButtonClick(index); });
  Button[index] = button;
  return *button;
}

void SysForm::BuildStrip() {
  Spine.setObjectName(QStringLiteral("Spine"));
  Spine.SetBevelWidth(1);

  SSPanel& exitCell = AddSection(Spine, 1, kCellMargin, kCellSize);
  // AddSection puts a section at the very top of its parent; placing this cell again moves it down
  // by the margin.
  twips_.Place(exitCell, kCellMargin, kCellMargin, kCellSize, kCellSize);
  AddButton(exitCell, button::kExit, kCellMargin, "Exit Tolvane");
  // The left edge of 0 is provisional: LayOutStrip moves this cell to the right end, which depends
  // on the window's width.
  SSPanel& menuCell = AddSection(Spine, 0, 0, kCellSize);
  AddButton(menuCell, button::kAccessMenu, kCellMargin, "Access Menu");

  for (int toolbar = 0; toolbar < 6; ++toolbar) {
    auto* container = new QWidget(&Spine);
    container->setObjectName(QString::fromLatin1(kContainerNames[toolbar]));
    // The six containers lie on the same spot, so each needs a filled background to hide those
    // behind it.
    container->setAutoFillBackground(true);
    QPalette grey = container->palette();
    grey.setColor(QPalette::Window, colours::Face);
    container->setPalette(grey);
    twips_.Place(*container, 0, kCellMargin, kContainerWidth, kCellSize);
    containers_[static_cast<std::size_t>(toolbar)] = container;
    tooltips.HideTipOnMousePress(*container);
  }
  systemToolbar = new SystemToolbar(Container(kSystemToolbar), *this);
  tasks = new TaskToolbar(Container(kTaskToolbar), *this);
  timeToolbar = new TimeToolbar(Container(kTimeToolbar), *this, settings.alarms);
  infoToolbar = new InfoToolbar(Container(kInfoToolbar), *this);
  cdToolbar = new CDToolbar(Container(kCDToolbar), *this, platform_.multimedia->NewDevice());
  mediaToolbar =
      new MediaToolbar(Container(kMediaToolbar), *this, ini, platform_.multimedia->NewDevice());
}

bool SysForm::StartUp() {
  if (!platform_.shell->ClaimSingleInstance()) return false;
  cdToolbar->CDInitialising = kTrue;
  AppDir = platform_.system->GetProgramDirectory();
  IniFileName = AppDir + "/Tolvane.Ini";
  HelpFileName = platform_.help->ApplicationHelpFile();
  if (!settings.LoadSettings(ini, *platform_.system, *platform_.ui, IniFileName,
                             platform_.clock->Locale()))
    return false;
  timeToolbar->ShowAlarmCaptions();
  // The stored alarms were checked: from now on the alarms are tested every second.
  if (settings.restrictions.AlarmEnable) AlarmTimer.setInterval(1000);
  // The timers start before ApplyRestrictions, which stops the restricted ones; started after it,
  // they would run in spite of the restrictions.
  AlarmTimer.start();
  CaptionTimer.start();
  DateTime.start();
  systemToolbar->StartTimer();
  // Also chooses CurrentToolbar, so it must come before ShowToolbar, and it disables the key
  // monitors before ShowKeyStates reports to them.
  ApplyRestrictions();
  systemToolbar->ShowKeyStates();
  tasks->RefreshTaskList();
  LoadButtonImages();
  ShowToolbar();
  cdToolbar->StartUp();
  ApplyStayOnTop();
  show();
  if (settings.restrictions.AlarmEnable) {
    settings.alarms.Alarm1Fired = kFalse;
    settings.alarms.Alarm2Fired = kFalse;
  }
  cdToolbar->AppendTrackNumbers();
  // Filling them runs the media framework beside the strip: once the strip is
  // on the screen, so that its start does not share the machine with it; a
  // strip the window manager keeps off the screen gets them all the same.
  RunWhenShown(*windowHandle(), std::chrono::seconds(2), [this] {
    // The strip may be gone when the sections are complete; the QPointer is then null and nothing
    // is touched.
    platform_.system->CompleteMediaSections([strip = QPointer<SysForm>(this)] {
      if (strip) strip->LiftMediaRestrictions();
    });
  });
  return true;
}

void SysForm::LiftMediaRestrictions() {
  // This has to be a copy: now refers to the live settings, which the read below changes, and the
  // loop compares the two.
  const Restrictions before = settings.restrictions;
  // An IniFile of its own: the strip's may be half-way through a section.
  IniFile fresh(*platform_.profile, *platform_.ui);
  settings.ReadMediaRestrictions(fresh, *platform_.system, IniFileName);
  const Restrictions& now = settings.restrictions;
  for (const Command& command : Commands()) {
    // Only a command that was restricted and no longer is gets past this line; one that was free
    // before, or is still restricted, stays as it is.
    if (!command.IsRestrictedBy(before) || command.IsRestrictedBy(now)) continue;
    if (command.button) Button.at(*command.button)->setEnabled(true);
    if (!command.entryName.isEmpty()) command.AllowEntry(menuForm.Entry(command.entryName), true);
  }
  cdToolbar->LiftRestrictions(now);
  mediaToolbar->LiftRestrictions(now);
  RefreshMenuState();
}

void SysForm::ShowMainWindow() {
  show();
  const QWindow* window = windowHandle();
  if (!window || window->isExposed()) return;
  // The window manager maps the strip in its own time; a strip it never
  // maps must not hold up the start for long.
  constexpr int kMapWaitMilliseconds = 2000;
  // The nested loop keeps events and timers running during the wait. It ends when a poll, every 5
  // milliseconds, finds the window exposed, or at the deadline; the caller is not told which.
  QEventLoop wait;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
  QTimer poll;
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (window->isExposed()) wait.quit();
  });
  deadline.start(kMapWaitMilliseconds);
  poll.start(5);
  wait.exec();
}

// Only disables and stops, and gives nothing back; LiftMediaRestrictions does that when the media
// sections arrive.
void SysForm::ApplyRestrictions() {
  const Restrictions& r = settings.restrictions;
  for (const Command& command : Commands())
    if (command.button && command.IsRestrictedBy(r)) Button.at(*command.button)->setEnabled(false);
  systemToolbar->ApplyRestrictions(r);
  tasks->ApplyRestrictions(r);
  timeToolbar->ApplyRestrictions(r);
  infoToolbar->ApplyRestrictions(r);
  cdToolbar->ApplyRestrictions(r);
  mediaToolbar->ApplyRestrictions(r);
  if (!r.TimeEnable) DateTime.stop();
  if (!r.CaptionTimerEnable) CaptionTimer.stop();
  // The menu entries of the table are applied by RefreshMenuState before every popup.
  RefreshMenuState();

  bool allToolbars = true;
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    allToolbars = allToolbars && r.ToolbarEnabled(toolbar);
  if (allToolbars) {
    ini.IniRegister("Settings", IniFileName);
    CurrentToolbar = ini.IniGetInt("Toolbar", kInfoToolbar);
    return;
  }
  // With a toolbar restricted the stored number is not read, and the lowest allowed one is taken:
  // if 0 and 1 are restricted and 2 is not, the result is 2.
  CurrentToolbar = kInfoToolbar;
  for (int toolbar = 0; toolbar < 6; ++toolbar) {
    if (r.ToolbarEnabled(toolbar)) {
      CurrentToolbar = static_cast<std::int16_t>(toolbar);
      break;
    }
  }
}

void SysForm::ShowToolbar() {
  // The number can come straight from the settings file, so one outside 0 to 5 is dropped here,
  // before Container would throw on it.
  if (CurrentToolbar < 0 || CurrentToolbar > 5) return;
  if (CurrentToolbar == kTaskToolbar) {
    // The task list knows windows by their exact titles: no clock in them meanwhile.
    if (settings.restrictions.CaptionTimerEnable) CaptionTimer.stop();
    captionClock.RestoreCaption();
    tasks->UpdateTaskCaptions();
  } else if (settings.restrictions.CaptionTimerEnable && !CaptionTimer.isActive()) {
    // Reached only when the timer is idle, because starting a running QTimer begins its interval
    // anew and would put off the next tick.
    CaptionTimer.start();
  }
  // The toolbars behind stay shown, as their controls still take the focus
  // and keys (the task list's refills follow its focus), but they neither
  // paint nor update the player's status while the strip rests.
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    Container(toolbar).setUpdatesEnabled(toolbar == CurrentToolbar);
  cdToolbar->SetInFront(CurrentToolbar == kCDToolbar);
  Container(CurrentToolbar).raise();
  if (CurrentToolbar == kCDToolbar) cdToolbar->UpdateCurrentTrack();
  if (CurrentToolbar == kTimeToolbar) timeToolbar->UpdateTimeDisplay();
}

void SysForm::ShowToolbar(std::int16_t toolbar) {
  CurrentToolbar = toolbar;
  ShowToolbar();
}

// Qt keeps sibling widgets in stacking order, and raise() moves a widget to the end of its
// parent's children. The search therefore runs backwards, and the first container it meets is the
// one in front; -1 means none was found.
int SysForm::FrontToolbar() const {
  const QObjectList& children = Spine.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    for (int toolbar = 0; toolbar < 6; ++toolbar)
      if (*it == containers_[static_cast<std::size_t>(toolbar)]) return toolbar;
  return -1;
}

void SysForm::DockMainWindow() {
  const ScreenMetrics screen = platform_.system->GetScreenMetrics();
  const int height = twips_.ToPixelsY(kStripHeight);
  // At 15 twips to the pixel the strip is 28 pixels high, so on a 1920 by 1080 screen it starts at
  // row 1052 and reserves columns 0 to 1919.
  setGeometry(0, screen.heightPixels - height, screen.widthPixels, height);
  platform_.windows->ReserveBottomEdge(hwnd(), {height, 0, screen.widthPixels - 1});
}

void SysForm::LayOutStrip() {
  // The menu cell keeps to the right end and the containers are centred. A width of 28800 twips
  // puts the cell at 28395 and the containers at 10087; below 8625 twips their left edge turns
  // negative and both ends are cut.
  const int spineWidth = twips_.ToTwipsX(width());
  Spine.setGeometry(0, 0, width(), twips_.ToPixelsY(kSpineHeight));
  twips_.Place(*XBackPnl.at(0), spineWidth - kCellSize - kCellMargin, kCellMargin, kCellSize,
               kCellSize);
  for (QWidget* container : containers_)
    twips_.Place(*container, (spineWidth - kContainerWidth) / 2, kCellMargin, kContainerWidth,
                 kCellSize);
  CheckWindowState();
}

void SysForm::CheckWindowState() {
  switch (platform_.windows->GetWindowState(hwnd())) {
    case WindowState::Minimised:
      ShowTimeInCaption();
      break;
    case WindowState::Maximised:
      // The strip does not stay maximised. The title is not touched in this case; a later call
      // that finds the window normal sets it.
      platform_.windows->SetWindowState(hwnd(), WindowState::Normal);
      break;
    case WindowState::Normal:
      setWindowTitle(QStringLiteral("Tolvane"));
      break;
  }
}

// Called again on each DateTime tick while the strip is minimised, which keeps the time in the
// title moving.
void SysForm::ShowTimeInCaption() {
  const QTime now = platform_.clock->Now().time();
  setWindowTitle('<' + timeToolbar->Formats().MediumTime(now) + '>');
}

void SysForm::ApplyStayOnTop() {
  if (settings.ToolTips) {
    tooltips.PrepareTip();
    tooltips.StartTipTimer(0, 0);
  }
  if (AllowsTopmostWindows(platform_.system->GetVersion()))
    SetStayOnTop(*platform_.windows, hwnd(), settings.OnTop != kFalse);
}

void SysForm::RefreshMenuState() {
  const Restrictions& r = settings.restrictions;
  // MenuCommand may have unloaded the form after the last command, so it is loaded before its
  // entries are used.
  menuForm.Load();
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    menuForm.Entry(entry::ToolMenu(toolbar)).setChecked(toolbar == CurrentToolbar);
  menuForm.Entry(entry::kSystemInformation).setChecked(SysInfoShown != kFalse);
  for (const Command& command : Commands()) {
    if (!command.entryName.isEmpty() && command.IsRestrictedBy(r))
      command.AllowEntry(menuForm.Entry(command.entryName), false);
  }
  tasks->ApplyCaptions(menuForm);
}

bool SysForm::OnCloseRequest() {
  bool closeAllowed = true;
  if (ConfirmClose) closeAllowed = ConfirmExit() == 0;
  // A close that was let through unasked is the exception for one time: the flag is set here, so
  // the next request asks.
  ConfirmClose = kTrue;
  return closeAllowed;
}

// The qualified name is needed, as the member of the same name hides the free function; the same
// holds for the other commands written this way below.
std::int16_t SysForm::ConfirmExit() { return tolvane::ConfirmExit(*this); }

void SysForm::SaveSettings() { settings.SaveSettings(ini, IniFileName, CurrentToolbar); }

void SysForm::EndProgram() {
  // Set before the shell is called, so that callers further up the stack already see ProgramEnding
  // when control returns to them.
  ending_ = true;
  platform_.shell->TerminateProgram();
}

void SysForm::EndOnRequest() {
  // The timer stops first, so that no later tick puts the clock back into the title just restored.
  CaptionTimer.stop();
  captionClock.RestoreCaption();
  tooltips.UnloadTip();
  EndProgram();
}

void SysForm::LoadButtonImages() {
  const QPixmap strip(QStringLiteral(":/images/toolbits.png"));
  // A button's index is also the first of its two neighbouring cells: button 30 takes cells 30 and
  // 31.
  for (int index = 0; index <= 58; index += 2)
    if (ButtonExists(index))
      Button.at(index)->SetPictures(Cell(strip, index), Cell(strip, index + 1));
  infoToolbar->RunProg->SetPictures(Cell(strip, button::kRunProgram),
                                    Cell(strip, button::kRunProgram + 1));
}

// Sets CurrentToolbar before the command runs but brings the toolbar to the front only afterwards.
// A button without a command still ends in ShowToolbar; an ending program, or a command that opts
// out, does not.
void SysForm::ButtonClick(int index) {
  const Command* command = CommandOfButton(index);
  if (command && command->toolbar) CurrentToolbar = *command->toolbar;
  if (command && command->run) command->run(*this);
  if (ProgramEnding() || (command && !command->showsToolbarAfterButton)) return;
  ShowToolbar();
}

void SysForm::PopupAccessMenu() {
  RefreshMenuState();
  if (CurrentToolbar != kTimeToolbar) {
    menuForm.Entry(entry::kTaskControl).setVisible(false);
    menuForm.Entry(entry::kTaskControlSeparator).setVisible(false);
  }
  tooltips.HideTip();
  PopupMenu(entry::kAccessMenu);
  // The chosen command has already run inside PopupMenu and may have ended the program, in which
  // case the tip timer must stay off.
  if (!ProgramEnding()) tooltips.StartTipTimer(0, 0);
}

void SysForm::PopupSubmenu(const char* menuName) {
  tooltips.HideTip();
  PopupMenu(menuName);
  if (!ProgramEnding()) tooltips.StartTipTimer(0, 0);
}

void SysForm::PopupMenu(const QString& menuName) {
  QAction* chosen = platform_.ui->PopupMenu(menuForm.Menu(menuName));
  // A null action means nothing was chosen. The name is passed as a string of its own, so it stays
  // valid even if MenuCommand unloads the form the action came from.
  if (chosen) MenuCommand(chosen->objectName());
}

// Unlike ButtonClick, this shows the toolbar before the command runs. Afterwards the menu form is
// unloaded, unless the command keeps it loaded or the program is ending.
void SysForm::MenuCommand(const QString& entryName) {
  const Command* command = CommandOfEntry(entryName);
  if (command && command->toolbar) ShowToolbar(*command->toolbar);
  if (command && command->run) command->run(*this);
  if (ProgramEnding() || (command && command->menuAfter == MenuAfter::KeptLoaded)) return;
  menuForm.Unload();
}

// The index must be that of a button already added, since at throws for any other.
void SysForm::StartAccessory(int index, const char* program) {
  StartOrTell(*this, {program}, Button.at(index)->property("tag").toString());
}

void SysForm::StartSystemEditor() {
  const std::string desktop = platform_.system->GetWindowsDirectory();
  StartOrTell(*this, {"sysedit.exe", desktop + "/System.ini", desktop + "/Win.ini", IniFileName},
              Button.at(button::kSystemEditor)->property("tag").toString());
}

void SysForm::MinimiseStrip() { platform_.windows->SetWindowState(hwnd(), WindowState::Minimised); }

void SysForm::OpenSetup() { tolvane::OpenSetup(*this, settings); }

void SysForm::ShowHelp() { tolvane::ShowHelp(*this); }

void SysForm::OpenTimeFrame() {
  tolvane::OpenTimeFrame(*this, settings.LeftAlign, settings.restrictions.CaptionTimerEnable,
                         CaptionTimer);
}

void SysForm::OpenAbout() {
  menuForm.Unload();
  OpenAboutBox(*this);
}

void SysForm::UpdateTimeDisplay() {
  // A clock behind another toolbar is not seen, and formatting its time each
  // second is a good part of the resting strip's work: ShowToolbar sets it
  // when it comes to the front.
  if (CurrentToolbar == kTimeToolbar) timeToolbar->UpdateTimeDisplay();
  // Runs whichever toolbar is in front, because the title of a minimised strip shows the time too.
  CheckWindowState();
}

void SysForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widget already has its new size here, so the layout can work from width().
  LayOutStrip();
}

void SysForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) CheckWindowState();
}

void SysForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; without that, a refused exit would still close it.
  if (OnCloseRequest())
    event->accept();
  else
    event->ignore();
}

}  // namespace tolvane
