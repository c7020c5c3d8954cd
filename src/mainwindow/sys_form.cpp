// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/sys_form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QWindow>

#include "clock/get_alarm_time.h"
#include "clock/time_formats.h"
#include "clock/time_frame.h"
#include "controls/form_placement.h"
#include "resources/resources.h"
#include "settings/setup_select.h"
#include "systools/confirm.h"

namespace tolvane {

namespace {

constexpr int kStripHeight = 420;
constexpr int kSpineHeight = 435;
constexpr int kCellSize = 375;
constexpr int kCellMargin = 30;
constexpr int kContainerWidth = 8625;
constexpr int kButtonSize = 315;
constexpr int kPictureCell = 21;  // pixels of one cell of the image strip

const char* const kContainerNames[6] = {"Main", "Task", "TimePnl", "Winfo", "CDPanel", "MMPanel"};

// Button indices that exist: every even number 0..58 but these.
bool ButtonExists(int index) {
  return index % 2 == 0 && index >= 0 && index <= 58 && index != 4 && index != 8 &&
         index != 16 && index != 42 && index != 52;
}

QPixmap Cell(const QPixmap& strip, int cell) {
  return strip.copy((cell % 12) * kPictureCell, (cell / 12) * kPictureCell, kPictureCell,
                    kPictureCell);
}

}  // namespace

SysForm::SysForm(Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      ini(*platform.profile, *platform.ui),
      captionClock(*platform.windows, *platform.clock, settings.LeftAlign, IsApplicationWindow),
      tooltips(platform, settings, *this),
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
  connect(&AlarmTimer, &QTimer::timeout, this, &SysForm::CheckAlarms);
  CaptionTimer.setObjectName(QStringLiteral("CaptionTimer"));
  CaptionTimer.setInterval(900);
  connect(&CaptionTimer, &QTimer::timeout, this, [this] { captionClock.CaptionClockTick(); });
  GetFreeSystemResourcesTimer.setObjectName(QStringLiteral("GetFreeSystemResourcesTimer"));
  GetFreeSystemResourcesTimer.setInterval(100);
  connect(&GetFreeSystemResourcesTimer, &QTimer::timeout, this, &SysForm::ResourceTick);
  for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
    connect(monitor, &MhState::Change, this, [this, monitor] { KeyStateChanged(*monitor); });
  platform_.keyboard->SetChangeHandler([this](LockKey key, bool on) {
    for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
      if (monitor->key() == key) monitor->Report(on);
  });
  platform_.shell->SetEndRequestHandler([this] { EndOnRequest(); });
  BuildStrip();
}

SysForm::~SysForm() {
  platform_.shell->SetEndRequestHandler({});
  platform_.keyboard->SetChangeHandler({});
}

SSPanel& SysForm::AddSection(QWidget& parent, int index, int left, int width) {
  auto* panel = new SSPanel(&parent);
  panel->setObjectName(QStringLiteral("XBackPnl(%1)").arg(index));
  twips_.Place(*panel, left, 0, width, kCellSize);
  XBackPnl[index] = panel;
  // Moving over a section hides the tip, but for the sections with tips of their own.
  if (index != 19 && index != 20 && index != 25) tooltips.HideTipOnMouseMove(*panel);
  return *panel;
}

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
  twips_.Place(exitCell, kCellMargin, kCellMargin, kCellSize, kCellSize);
  AddButton(exitCell, 46, kCellMargin, "Exit Tolvane");
  SSPanel& menuCell = AddSection(Spine, 0, 0, kCellSize);
  AddButton(menuCell, 48, kCellMargin, "Access Menu");

  for (int toolbar = 0; toolbar < 6; ++toolbar) {
    auto* container = new QWidget(&Spine);
    container->setObjectName(QString::fromLatin1(kContainerNames[toolbar]));
    container->setAutoFillBackground(true);
    QPalette grey = container->palette();
    grey.setColor(QPalette::Window, colours::Face);
    container->setPalette(grey);
    twips_.Place(*container, 0, kCellMargin, kContainerWidth, kCellSize);
    containers_[static_cast<std::size_t>(toolbar)] = container;
    tooltips.HideTipOnMousePress(*container);
  }
  BuildSystemToolbar();
  BuildTaskToolbar();
  BuildTimeToolbar();
  BuildInfoToolbar();
  BuildMediaToolbar();
}

void SysForm::BuildInfoToolbar() {
  QWidget& info = Container(kInfoToolbar);
  SSPanel& tools = AddSection(info, 14, 0, 4170);
  AddButton(tools, 32, 30, "System Toolbar");
  AddButton(tools, 58, 360, "Task Manager Toolbar");
  AddButton(tools, 56, 690, "Time Toolbar");
  AddButton(tools, 12, 1020, "CD Player Toolbar");
  AddButton(tools, 40, 1350, "Media Toolbar");
  AddButton(tools, 36, 1770, "System Information...");
  RunProg = new PictureButton(&tools);
  RunProg->setObjectName(QStringLiteral("RunProg"));
  RunProg->setProperty("tag", QStringLiteral("Run Program..."));
  twips_.Place(*RunProg, 2100, kCellMargin, kButtonSize, kButtonSize);
  AddButton(tools, 2, 2430, "Set/Unset Alarms...");
  AddButton(tools, 44, 2760, "Caption Time Setup...");
  AddButton(tools, 22, 3090, "Window Information...");
  AddButton(tools, 54, 3480, "Shut Windows down...");
  AddButton(tools, 30, 3810, "Activate Screen Saver");

  SSPanel& help = AddSection(info, 21, 4200, kCellSize);
  AddButton(help, 28, 30, "Tolvane Help...");

  SSPanel& about = AddSection(info, 18, 4590, 4035);
  const int labelTop = (kCellSize - 285) / 2;
  auto* title = new SSPanel(&about);
  title->setObjectName(QStringLiteral("XBackPnl(19)"));
  title->SetCaption(QStringLiteral("Tolvane"));
  title->SetBevelOuter(Bevel::Inset);
  title->setProperty("tag", QStringLiteral("A collection of useful problem solvers in one "
                                           "utility. Saves memory, saves time!"));
  twips_.Place(*title, 360, labelTop, 1365, 285);
  XBackPnl[19] = title;
  auto* subtitle = new SSPanel(&about);
  subtitle->setObjectName(QStringLiteral("XBackPnl(20)"));
  subtitle->SetCaption(QStringLiteral("Desktop Utility Collection"));
  subtitle->SetBevelOuter(Bevel::Inset);
  subtitle->setProperty("tag", QStringLiteral("Can be made into your 'Shell' and displays a "
                                              "choice of related information, with easy menu "
                                              "access to other information."));
  twips_.Place(*subtitle, 1650, labelTop, 2325, 285);
  XBackPnl[20] = subtitle;
  TolvaneIcon = new QLabel(&about);
  TolvaneIcon->setObjectName(QStringLiteral("TolvaneIcon"));
  twips_.Place(*TolvaneIcon, 60, kCellMargin, kButtonSize, kButtonSize);
  // The emblem drawn nearest above the cell's size, made smaller smoothly.
  QIcon emblem;
  for (const char* name : {"tolvane.png", "tolvane-32.png", "tolvane-48.png"})
    emblem.addFile(QStringLiteral(":/images/") + QLatin1String(name));
  TolvaneIcon->setPixmap(emblem.pixmap(TolvaneIcon->size()));
}

void SysForm::BuildSystemToolbar() {
  struct Panel {
    int section;
    int left;
    int width;
    const char* caption;
    const char* tag;
  };
  const Panel panels[7] = {
      {11, 40, 1430, "System:", "Free System Memory"},
      {11, 1500, 1275, "GDI:", "Free GDI Memory"},
      {11, 2800, 1260, "User:", "Free User Memory"},
      {23, 40, 990, "Num Lock", "Number Lock Status"},
      {23, 1060, 1080, "Caps Lock", "Caps Lock Status"},
      {23, 2180, 1105, "Scroll Lock", "Scroll Lock Status"},
      {23, 3320, 1110, "Insert", "Insert Status"},
  };
  QWidget& main = Container(kSystemToolbar);
  AddSection(main, 11, 0, 4110);
  AddSection(main, 23, 4140, 4485);
  for (int index = 0; index < 7; ++index) {
    const Panel& p = panels[index];
    auto* panel = new CaptionColourPanel(XBackPnl.at(p.section));
    panel->setObjectName(QStringLiteral("SysPanel(%1)").arg(index));
    panel->SetCaption(QString::fromLatin1(p.caption));
    panel->setProperty("tag", QString::fromLatin1(p.tag));
    if (index >= 3) panel->SetCaptionColour(kKeyOffColour);
    twips_.Place(*panel, p.left, (kCellSize - 285) / 2, p.width, 285);
    SysPanel[index] = panel;
  }
}

void SysForm::ResourceTick() {
  resourceMonitor_.ResourceTick(*SysPanel.at(0), *SysPanel.at(1), *SysPanel.at(2));
}

void SysForm::KeyStateChanged(MhState& monitor) {
  // The key panels stand in the order of the keys.
  SysPanel.at(3 + static_cast<int>(monitor.key()))
      ->SetCaptionColour(monitor.Value() ? kKeyOnColour : kKeyOffColour);
}

void SysForm::BuildTaskToolbar() {
  QWidget& task = Container(kTaskToolbar);
  SSPanel& list = AddSection(task, 12, 0, 5145);
  TaskToolbarHost host;
  host.mainWindow = [this] { return hwnd(); };
  host.dockMainWindow = [this] { DockMainWindow(); };
  host.showMainWindow = [this] { ShowAndWaitUntilMapped(); };
  host.confirmClose = [this] { ConfirmClose = kTrue; };
  host.refreshMenuState = [this] { RefreshMenuState(); };
  host.popupMenu = [this](const QString& menuName) { PopupMenu(menuName); };
  host.hideTip = [this] { tooltips.HideTip(); };
  host.startTipTimer = [this] { tooltips.StartTipTimer(0, 0); };
  tasks = new TaskToolbar(list, twips_, *platform_.windows, *platform_.shell, *platform_.ui,
                          menuForm, std::move(host));
  SSPanel& accessories = AddSection(task, 28, 5190, 3435);
  AddButton(accessories, 10, 30, "Task Manager");
  AddButton(accessories, 26, 360, "Run Program...");
  AddButton(accessories, 18, 690, "File Manager");
  AddButton(accessories, 20, 1020, "System Editor");
  AddButton(accessories, 6, 1350, "Program Manager");
  AddButton(accessories, 50, 1770, "Notepad");
  AddButton(accessories, 0, 2100, "Calculator");
  AddButton(accessories, 24, 2430, "Clipboard");
  AddButton(accessories, 14, 2760, "Character Map");
  AddButton(accessories, 34, 3090, "Write");
}

void SysForm::BuildMediaToolbar() {
  SSPanel& media = AddSection(Container(kMediaToolbar), 4, 8250, kCellSize);
  AddButton(media, 38, 30, "Open/Close Media...");
}

void SysForm::BuildTimeToolbar() {
  QWidget& time = Container(kTimeToolbar);
  SSPanel& dateCell = AddSection(time, 13, 0, 4170);
  SSPanel& alarmCell = AddSection(time, 22, 4200, 4420);
  timeToolbar.Build(dateCell, alarmCell, twips_);
  timeToolbar.onAlarmPanelMenu = [this] { PopupMenu(QStringLiteral("UtilBtn(17)")); };
}

bool SysForm::StartUp() {
  if (!platform_.shell->ClaimSingleInstance()) return false;
  CDInitialising = kTrue;
  AppDir = platform_.system->GetProgramDirectory();
  IniFileName = AppDir + "/Tolvane.Ini";
  HelpFileName = AppDir + "/Tolvane.hlp";
  if (!settings.LoadSettings(ini, *platform_.system, *platform_.ui, IniFileName,
                             platform_.clock->Locale()))
    return false;
  timeToolbar.ShowAlarmCaptions(settings.alarms);
  // The stored alarms were checked: from now on the alarms are tested every second.
  if (settings.restrictions.AlarmEnable) AlarmTimer.setInterval(1000);
  AlarmTimer.start();
  CaptionTimer.start();
  DateTime.start();
  GetFreeSystemResourcesTimer.start();
  ApplyRestrictions();
  // The key panels show the keys' state from the start, not only from their first change.
  for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS})
    monitor->Report(platform_.keyboard->IsKeyOn(monitor->key()));
  RefreshTaskList();
  LoadButtonImages();
  ShowToolbar();
  ApplyStayOnTop();
  show();
  if (settings.restrictions.AlarmEnable) {
    settings.alarms.Alarm1Fired = kFalse;
    settings.alarms.Alarm2Fired = kFalse;
  }
  return true;
}

void SysForm::RefreshTaskList() { tasks->RefreshTaskList(); }

void SysForm::ShowAndWaitUntilMapped() {
  show();
  const QWindow* window = windowHandle();
  if (!window || window->isExposed()) return;
  // The window manager maps the strip in its own time; a strip it never
  // maps must not hold up the start for long.
  constexpr int kMapWaitMilliseconds = 2000;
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

void SysForm::ApplyRestrictions() {
  const Restrictions& r = settings.restrictions;
  auto disable = [this](std::initializer_list<int> buttons) {
    for (int index : buttons) Button.at(index)->setEnabled(false);
  };
  if (!r.MainEnable) {
    disable({32});
    GetFreeSystemResourcesTimer.stop();
    for (MhState* monitor : {&keyNUM, &keyCAPS, &keySCROLL, &keyINS}) monitor->setEnabled(false);
  }
  if (!r.TaskEnable) {
    disable({58});
    tasks->TaskPopupButton->setEnabled(false);
  }
  if (!r.TimeEnable) {
    DateTime.stop();
    disable({56});
  }
  if (!r.CDPlEnable) disable({12});
  if (!r.MediaEnable) disable({40});
  if (!r.SysInfoEnable) disable({36});
  if (!r.CaptionTimerEnable) CaptionTimer.stop();
  if (!r.AlarmEnable) {
    for (SSPanel* panel : timeToolbar.AlarmPanel) panel->setEnabled(false);
    disable({2});
  }
  if (!r.RunEnable) {
    RunProg->setEnabled(false);
    disable({26});
  }
  if (!r.WinfoEnable) disable({22});
  if (!r.ShutdnEnable) disable({54});
  if (!r.ProgsEnable) {
    disable({10, 26, 18, 20, 6, 50, 0, 24, 14, 34});
    RunProg->setEnabled(false);
  }
  if (!r.ScrnSaveEnable) disable({30});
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
  CurrentToolbar = kInfoToolbar;
  for (int toolbar = 0; toolbar < 6; ++toolbar) {
    if (r.ToolbarEnabled(toolbar)) {
      CurrentToolbar = static_cast<std::int16_t>(toolbar);
      break;
    }
  }
}

void SysForm::ShowToolbar() {
  if (CurrentToolbar < 0 || CurrentToolbar > 5) return;
  if (CurrentToolbar == kTaskToolbar) {
    // The task list knows windows by their exact titles: no clock in them meanwhile.
    if (settings.restrictions.CaptionTimerEnable) CaptionTimer.stop();
    captionClock.RestoreCaption();
    tasks->UpdateTaskCaptions();
  } else if (settings.restrictions.CaptionTimerEnable && !CaptionTimer.isActive()) {
    CaptionTimer.start();
  }
  Container(CurrentToolbar).raise();
}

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
  setGeometry(0, screen.heightPixels - height, screen.widthPixels, height);
  platform_.windows->ReserveBottomEdge(hwnd(), {height, 0, screen.widthPixels - 1});
}

void SysForm::LayOutStrip() {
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
    case WindowState::Minimised: ShowTimeInCaption(); break;
    case WindowState::Maximised: platform_.windows->SetWindowState(hwnd(), WindowState::Normal); break;
    case WindowState::Normal: setWindowTitle(QStringLiteral("Tolvane")); break;
  }
}

void SysForm::ShowTimeInCaption() {
  const QTime now = platform_.clock->Now().time();
  setWindowTitle('<' + TimeFormats(platform_.clock->Locale()).MediumTime(now) + '>');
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
  menuForm.Load();
  for (int toolbar = 0; toolbar < 6; ++toolbar) {
    QAction& entry = menuForm.Entry(QStringLiteral("ToolMenu(%1)").arg(toolbar));
    entry.setChecked(toolbar == CurrentToolbar);
    if (!r.ToolbarEnabled(toolbar)) entry.setEnabled(false);
  }
  menuForm.Entry(QStringLiteral("UtilBtn(13)")).setChecked(SysInfoShown != kFalse);
  auto hide = [this](const char* name) { menuForm.Entry(QString::fromLatin1(name)).setVisible(false); };
  auto disable = [this](const char* name) { menuForm.Entry(QString::fromLatin1(name)).setEnabled(false); };
  if (!r.TaskEnable) {
    hide("TaskControl");
    hide("MenSep2");
  }
  if (!r.CDPlEnable) disable("mnuMedia(3)");
  if (!r.MediaEnable) {
    disable("mnuMedia(0)");
    disable("mnuMedia(1)");
  }
  if (!r.SysInfoEnable) disable("UtilBtn(13)");
  if (!r.AlarmEnable) {
    disable("Alarm(0)");
    disable("Alarm(1)");
  }
  if (!r.RunEnable) disable("UtilBtn(14)");
  if (!r.WinfoEnable) disable("UtilBtn(18)");
  if (!r.ShutdnEnable) {
    hide("menWin");
    hide("mensep1");
  }
  if (!r.ScrnSaveEnable) disable("UtilBtn(19)");
  tasks->ApplyCaptions(menuForm);
}

bool SysForm::OnCloseRequest() {
  bool closeAllowed = true;
  if (ConfirmClose) closeAllowed = ConfirmExit() == 0;
  ConfirmClose = kTrue;
  return closeAllowed;
}

std::int16_t SysForm::ConfirmExit() {
  ExitSteps steps;
  steps.saveSettings = [this] { settings.SaveSettings(ini, IniFileName, CurrentToolbar); };
  steps.restoreCaption = [this] { captionClock.RestoreCaption(); };
  steps.unloadTip = [this] { tooltips.UnloadTip(); };
  steps.terminate = [this] {
    ending_ = true;
    platform_.shell->TerminateProgram();
  };
  return tolvane::ConfirmExit(*platform_.ui, steps);
}

void SysForm::EndOnRequest() {
  CaptionTimer.stop();
  captionClock.RestoreCaption();
  tooltips.UnloadTip();
  ending_ = true;
  platform_.shell->TerminateProgram();
}

void SysForm::LoadButtonImages() {
  const QPixmap strip(QStringLiteral(":/images/toolbits.png"));
  for (int index = 0; index <= 58; index += 2)
    if (ButtonExists(index)) Button.at(index)->SetPictures(Cell(strip, index), Cell(strip, index + 1));
  RunProg->SetPictures(Cell(strip, 26), Cell(strip, 27));
}

void SysForm::ButtonClick(int index) {
  switch (index) {
    case 2:
      tooltips.HideTip();
      PopupMenu(QStringLiteral("UtilBtn(17)"));
      if (!ProgramEnding()) tooltips.StartTipTimer(0, 0);
      break;
    case 10: tasks->OpenTaskList(); break;
    case 12: CurrentToolbar = kCDToolbar; break;
    case 32: CurrentToolbar = kSystemToolbar; break;
    case 40: CurrentToolbar = kMediaToolbar; break;
    case 44: OpenTimeFrame(); break;
    case 46: ConfirmExit(); break;
    case 48: {
      RefreshMenuState();
      if (CurrentToolbar != kTimeToolbar) {
        menuForm.Entry(QStringLiteral("TaskControl")).setVisible(false);
        menuForm.Entry(QStringLiteral("MenSep2")).setVisible(false);
      }
      tooltips.HideTip();
      PopupMenu(QStringLiteral("winmenu"));
      if (!ProgramEnding()) tooltips.StartTipTimer(0, 0);
      break;
    }
    case 56: CurrentToolbar = kTimeToolbar; break;
    case 58: CurrentToolbar = kTaskToolbar; break;
    case 26: return;
    default: break;
  }
  if (ProgramEnding()) return;
  ShowToolbar();
}

void SysForm::PopupMenu(const QString& menuName) {
  QAction* chosen = platform_.ui->PopupMenu(menuForm.Menu(menuName));
  if (chosen) MenuCommand(chosen->objectName());
}

void SysForm::MenuCommand(const QString& entryName) {
  static const QString toolMenu = QStringLiteral("ToolMenu(");
  if (entryName.startsWith(toolMenu)) {
    CurrentToolbar = static_cast<std::int16_t>(entryName.mid(toolMenu.size(), 1).toInt());
    ShowToolbar();
  } else if (entryName == QLatin1String("menSysExit")) {
    ConfirmExit();
    if (ProgramEnding()) return;
  } else if (entryName == QLatin1String("mnuMinSysTask")) {
    platform_.windows->SetWindowState(hwnd(), WindowState::Minimised);
  } else if (entryName == QLatin1String("menSetup")) {
    OpenSetup();
    return;
  } else if (entryName == QLatin1String("Alarm(0)")) {
    OpenAlarmDialog();
  } else if (entryName == QLatin1String("Alarm(1)")) {
    ClearAlarms();
  } else if (entryName == QLatin1String("UtilBtn(15)")) {
    OpenTimeFrame();
  } else if (const auto command = TaskToolbar::WindowCommandOf(entryName)) {
    tasks->SendWindowCommand(*command);
  } else if (entryName == QLatin1String("KillProg")) {
    tasks->Kill();
  } else if (entryName == QLatin1String("menTaskActivate")) {
    tasks->StartTaskManager();
  } else if (entryName == QLatin1String("UtilBtn(14)") || entryName == QLatin1String("UtilBtn(19)")) {
    return;  // these leave the menu form loaded
  }
  menuForm.Unload();
}

void SysForm::OpenSetup() {
  SetupSelect dialog(
      settings, twips_, [this] { tooltips.StartTipTimer(0, 0); },
      [this] {
        tooltips.HideTip();
        ApplyStayOnTop();
      },
      this);
  dialog.LoadState();
  platform_.ui->RunModal(dialog);
}

void SysForm::UpdateTimeDisplay() {
  timeToolbar.UpdateTimeDisplay(platform_.clock->Now(), TimeFormats(platform_.clock->Locale()));
  CheckWindowState();
}

void SysForm::CheckAlarms() {
  alarmFiring.CheckAlarms(settings.alarms, *platform_.ui, *platform_.clock);
}

void SysForm::OpenAlarmDialog() {
  tolvane::OpenAlarmDialog(settings.alarms, *platform_.ui, platform_.clock->Locale(), twips_,
                           platform_.system->GetScreenMetrics(), [this] { tooltips.HideTip(); },
                           [this] { timeToolbar.ShowAlarmCaptions(settings.alarms); }, this);
}

void SysForm::ClearAlarms() {
  tolvane::ClearAlarms(settings.alarms);
  timeToolbar.ShowAlarmCaptions(settings.alarms);
}

void SysForm::OpenTimeFrame() {
  TimeFrame dialog(settings.LeftAlign, settings.restrictions.CaptionTimerEnable, CaptionTimer,
                   [this] { captionClock.RestoreCaption(); }, twips_, this);
  dialog.LoadState();
  CentreForm(dialog, platform_.system->GetScreenMetrics());
  platform_.ui->RunModal(dialog);
}

void SysForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutStrip();
}

void SysForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) CheckWindowState();
}

void SysForm::closeEvent(QCloseEvent* event) {
  if (OnCloseRequest()) event->accept();
  else event->ignore();
}

}  // namespace tolvane
