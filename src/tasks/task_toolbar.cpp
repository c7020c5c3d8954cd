// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_toolbar.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>

#include "controls/bevel.h"
#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/command_names.h"
#include "systools/program_messages.h"

namespace tolvane {

namespace {

constexpr int kControlTop = 30;

constexpr char kTheTaskManager[] = "the task manager";

// The menu entries that act on the selected window.
const char* const kWindowCommandEntries[] = {entry::kRestoreWindow, entry::kMinimiseWindow,
                                             entry::kMaximiseWindow, entry::kCloseWindow,
                                             entry::kKillWindow};

// Only moves between the strip's controls count: not popups (ours or the
// list's own drop-down) opening and closing, nor the strip's window being
// activated or left for another program's.
bool IsFocusMoveWithinTheStrip(const QFocusEvent& event) {
  return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}

QPixmap CommandsPicture(QSize size, bool pressed) {
  QPixmap picture(size);
  picture.fill(colours::Face);
  QPainter painter(&picture);
  DrawBevel(painter, picture.rect(), pressed ? Bevel::Inset : Bevel::Raised, 2);
  const int shift = pressed ? 1 : 0;
  const QPoint centre = picture.rect().center() + QPoint(shift, shift);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawPolygon(
      QPolygon({centre + QPoint(-4, -2), centre + QPoint(4, -2), centre + QPoint(0, 2)}));
  return picture;
}

// '&' marks an accelerator in a menu caption; a title shows it as it is.
QString AsMenuCaption(const QString& text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QLatin1String("&&"));
  return caption;
}

bool IsEnter(const QEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent&>(event).key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TaskListBox::TaskListBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
  setFocusPolicy(Qt::StrongFocus);
  view()->installEventFilter(this);
}

bool TaskListBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && IsEnter(*event)) {
    QMetaObject::invokeMethod(this, &TaskListBox::enterPressed, Qt::QueuedConnection);
  }
  return QComboBox::eventFilter(watched, event);
}

void TaskListBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (!IsFocusMoveWithinTheStrip(*event)) return;
  focusedByThisPress_ = event->reason() == Qt::MouseFocusReason;
  emit focusGained();
}

void TaskListBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  focusedByThisPress_ = false;
  if (IsFocusMoveWithinTheStrip(*event)) emit focusLost();
}

void TaskListBox::mousePressEvent(QMouseEvent* event) {
  // The focus comes before the press: the press opens the drop-down.
  QComboBox::mousePressEvent(event);
  focusedByThisPress_ = false;
}

void TaskListBox::showPopup() {
  if (!focusedByThisPress_) emit dropDownOpening();
  focusedByThisPress_ = false;
  QComboBox::showPopup();
}

void TaskListBox::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(*event)) {
    // Swallowed: no beep, and no default button sees it.
    event->accept();
    emit enterPressed();
    return;
  }
  QComboBox::keyPressEvent(event);
}

TaskToolbar::TaskToolbar(QWidget& container, StripHost& host)
    : QObject(&container),
      Task_List(new TaskListBox(&host.AddSection(container, 12, 0, 5145))),
      TaskPopupButton(new PictureButton(Task_List->parentWidget())),
      host_(host) {
  const Twips& twips = host.twips();
  Task_List->setObjectName(QStringLiteral("Task_List"));
  Task_List->setProperty("tag", QStringLiteral("Window List"));
  twips.Place(*Task_List, 30, kControlTop, 4575, 315);
  TaskPopupButton->setObjectName(QStringLiteral("TaskPopupButton"));
  TaskPopupButton->setProperty("tag", QStringLiteral("Window Commands..."));
  twips.Place(*TaskPopupButton, 4650, kControlTop, 465, 315);
  TaskPopupButton->SetPictures(CommandsPicture(TaskPopupButton->size(), false),
                               CommandsPicture(TaskPopupButton->size(), true));

  connect(Task_List, &QComboBox::activated, this, &TaskToolbar::OnSelectionClicked);
  connect(Task_List, &TaskListBox::focusGained, this, &TaskToolbar::OnFocusGained);
  connect(Task_List, &TaskListBox::dropDownOpening, this, &TaskToolbar::OnDropDownOpening);
  connect(Task_List, &TaskListBox::focusLost, this, [this] { TaskListHasFocus = kFalse; });
  connect(Task_List, &TaskListBox::enterPressed, this, &TaskToolbar::EnterPressed);
  connect(TaskPopupButton, &QAbstractButton::clicked, this, &TaskToolbar::PopupWindowCommands);

  SSPanel& accessories = host.AddSection(container, 28, 5190, 3435);
  host.AddButton(accessories, button::kTaskManager, 30, "Task Manager");
  host.AddButton(accessories, button::kRunProgram, 360, "Run Program...");
  host.AddButton(accessories, button::kFileManager, 690, "File Manager");
  host.AddButton(accessories, button::kSystemEditor, 1020, "System Editor");
  host.AddButton(accessories, button::kProgramManager, 1350, "Program Manager");
  host.AddButton(accessories, button::kNotepad, 1770, "Notepad");
  host.AddButton(accessories, button::kCalculator, 2100, "Calculator");
  host.AddButton(accessories, button::kClipboard, 2430, "Clipboard");
  host.AddButton(accessories, button::kCharacterMap, 2760, "Character Map");
  host.AddButton(accessories, button::kWrite, 3090, "Write");
}

void TaskToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  if (!restrictions.TaskEnable) TaskPopupButton->setEnabled(false);
}

void TaskToolbar::FillTaskList() {
  // Events run during a walk, and one of them may ask for a fill (the focus
  // entering the list): that fill starts the walk afresh instead of mixing
  // two walks' entries in one list.
  if (filling_) {
    fillAgain_ = true;
    return;
  }
  filling_ = true;
  do {
    fillAgain_ = false;
    Task_List->clear();
    for (HWND window = host_.windows().GetWindow(host_.MainWindow(), GW_HWNDFIRST);
         window != 0 && !fillAgain_;) {
      const int length = host_.windows().GetWindowTextLength(window);
      QString title;
      if (host_.windows().GetWindowText(window, title, length + 1) > 0) {
        Task_List->addItem(title);
        // Appending to an empty list selects nothing.
        if (Task_List->count() == 1) Task_List->setCurrentIndex(-1);
      }
      window = host_.windows().GetWindow(window, GW_HWNDNEXT);
      // Timers of the strip (alarms, the clock) must not wait for a long walk.
      QCoreApplication::processEvents();
    }
  } while (fillAgain_);
  filling_ = false;
}

void TaskToolbar::RefreshTaskList() {
  host_.DockMainWindow();
  // Shown first: a window becomes one of the desktop's top-level windows
  // only once it is mapped, and the list always holds the strip itself.
  host_.ShowMainWindow();
  FillTaskList();
  if (Task_List->count() == 0) {
    Task_List->addItem(kNothingInTaskList);
    Task_List->setCurrentIndex(-1);
    host_.Menus().Entry(entry::kTaskControl).setEnabled(false);
  }
  if (!TaskListHasFocus) Task_List->setFocus(Qt::OtherFocusReason);
  SelectFirstEntry();
  host_.SetConfirmClose();
}

HWND TaskToolbar::WindowTitled(const QString& title) {
  // No entry is ever empty: an empty text is no selection, not the first
  // untitled window of the desktop.
  return title.isEmpty() ? 0 : host_.windows().FindWindow(title);
}

void TaskToolbar::UpdateTaskCaptions() {
  const QString t = Task_List->currentText();
  RestoreText = "Restore '" + t + "'";
  MinimiseText = "Minimise '" + t + "'";
  MaximiseText = "Maximise '" + t + "'";
  CloseText = "Close '" + t + "'";
  KillText = "Kill '" + t + "'";
}

void TaskToolbar::ApplyCaptions(MenuForm& menuForm) const {
  const QString* texts[] = {&RestoreText, &MinimiseText, &MaximiseText, &CloseText, &KillText};
  for (std::size_t i = 0; i < std::size(texts); ++i)
    menuForm.Entry(QString::fromLatin1(kWindowCommandEntries[i])).setText(AsMenuCaption(*texts[i]));
}

void TaskToolbar::OnSelectionClicked() {
  host_.HideTip();
  UpdateTaskCaptions();
  host_.StartTipTimer();
}

void TaskToolbar::OnFocusGained() {
  TaskListHasFocus = kTrue;
  FillTaskList();
  UpdateTaskCaptions();
}

void TaskToolbar::OnDropDownOpening() {
  // Entering the list that already has the focus: as a focus gain would.
  FillTaskList();
  UpdateTaskCaptions();
}

void TaskToolbar::SelectFirstEntry() {
  // The Down key moves the list from no selection to its first entry and
  // raises the click, as a user's key press would. It goes to the list even
  // while the window manager has not yet given the strip the focus.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(Task_List, &down);
}

void TaskToolbar::AfterClosing() {
  FillTaskList();
  if (Task_List->count() == 0) {
    Task_List->addItem(kNothingInTaskList);
    Task_List->setCurrentIndex(-1);
    for (const char* entry : kWindowCommandEntries)
      host_.Menus().Entry(QString::fromLatin1(entry)).setEnabled(false);
  }
  if (!TaskListHasFocus) Task_List->setFocus(Qt::OtherFocusReason);
  SelectFirstEntry();
}

void TaskToolbar::SendWindowCommand(unsigned long command) {
  host_.windows().SendMessage(WindowTitled(Task_List->currentText()), WM_SYSCOMMAND, command, 0);
  if (command == SC_CLOSE) AfterClosing();
  host_.Menus().Unload();
}

void TaskToolbar::KillSelectedWindow() {
  const QString t = Task_List->currentText();
  const int answer = host_.ui().MessageBox("Do you want to kill " + t + " ?",
                                           mb::YesNo | mb::IconStop | mb::SystemModal, "Kill " + t);
  if (answer != mb::AnswerYes) return;
  host_.windows().SendMessage(WindowTitled(t), WM_CLOSE, 0, 0);
}

void TaskToolbar::Kill() {
  KillSelectedWindow();
  AfterClosing();
  host_.Menus().Unload();
}

void TaskToolbar::EnterPressed() {
  if (!TaskListHasFocus) Task_List->setFocus(Qt::OtherFocusReason);
  Task_List->hidePopup();
  const QString text = Task_List->currentText();
  if (text == kNothingInTaskList) return;
  QWidget* mainWindow = Task_List->window();
  mainWindow->setCursor(Qt::WaitCursor);
  host_.windows().SetActiveWindow(WindowTitled(text));
  mainWindow->unsetCursor();
}

void TaskToolbar::PopupWindowCommands() {
  UpdateTaskCaptions();
  host_.RefreshMenuState();
  host_.PopupMenu(entry::kTaskControl);
}

void TaskToolbar::StartTaskManager() {
  StartOrTell(host_, {"taskman.exe"}, kTheTaskManager);
  host_.Menus().Unload();
}

void TaskToolbar::OpenTaskList() {
  QWidget* mainWindow = Task_List->window();
  mainWindow->setCursor(Qt::WaitCursor);
  const HWND window = WindowTitled(Task_List->currentText());
  const bool opened = host_.windows().SendMessage(window, WM_SYSCOMMAND, SC_TASKLIST, 0) != 0;
  mainWindow->unsetCursor();
  // With no window of that title nothing was asked; otherwise the desktop's
  // task manager did not start.
  if (window != 0 && !opened)
    TellNotStarted(host_, "taskman.exe", ProgramStart::NotFound, kTheTaskManager);
}

}  // namespace tolvane
