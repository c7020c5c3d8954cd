// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_platform.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <algorithm>
#include <stdexcept>

#include "profile_engine.h"

namespace tolvane::sim {

// Answers a program's window, system, shell, dialog, help and session calls out of plain members,
// logging most requests before deciding the answer, so that refused ones show up too. The window
// calls share a map of entries, a record of destroyed handles and a topmost-first stacking list;
// only handles in that list count as top-level. Dialogs and menus take queued answers or scripts
// from the front, one per call, and fall back to a default when the queue is empty. The
// SimPlatform constructor builds the parts, keeps plain pointers to them for the test and hands
// their ownership to the Platform.
bool SimWindowServices::SetWindowPos(HWND window, HWND insertAfter, int, int, int, int,
                                     unsigned flags) {
  stackingCalls_.push_back({window, insertAfter, flags});
  if (!Exists(window)) return false;
  // Only the two topmost markers have an effect. An ordinary handle as insertAfter is logged but
  // answered false, and the position, the size and the stacking list stay as they were.
  if (insertAfter == HWND_TOPMOST)
    windows_[window].topmost = true;
  else if (insertAfter == HWND_NOTOPMOST)
    windows_[window].topmost = false;
  else
    return false;
  return true;
}

WindowState SimWindowServices::GetWindowState(HWND window) {
  // A live handle not seen before gets a default entry here through operator[], so it reads as
  // Normal.
  return Exists(window) ? windows_[window].state : WindowState::Normal;
}

void SimWindowServices::SetWindowState(HWND window, WindowState state) {
  if (Exists(window)) windows_[window].state = state;
}

void SimWindowServices::ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) {
  if (Exists(window)) windows_[window].reservedBottom = band;
}

void SimWindowServices::DestroyWindow(HWND window) {
  // The windows inside it go with it.
  std::vector<HWND> inner;
  // The handles are gathered first because each recursive call erases from windows_, which must
  // not happen while this loop iterates over it.
  for (const auto& [handle, entry] : windows_)
    if (entry.holder == window) inner.push_back(handle);
  for (const HWND handle : inner) DestroyWindow(handle);
  // The mark outlives the entry. Without it Exists would accept the old handle again and the next
  // operator[] would quietly bring the window back.
  destroyed_[window] = true;
  windows_.erase(window);
  std::erase(stacking_, window);
  if (active == window) active = 0;
}

HWND SimWindowServices::OpenWindow(const QString& title, const QString& className) {
  const HWND window = nextHandle_++;
  Window& entry = windows_[window];
  entry.title = title;
  entry.className = className;
  stacking_.insert(stacking_.begin(), window);
  return window;
}

HWND SimWindowServices::OpenInnerWindow(HWND holder, const QRect& geometry, const QString& title,
                                        const QString& className) {
  // Inner windows share the handle counter with top-level ones but never enter stacking_ here, so
  // FindWindow passes them over and SendMessage answers 0 for them.
  const HWND window = nextHandle_++;
  Window& entry = windows_[window];
  entry.holder = holder;
  entry.geometry = geometry;
  entry.title = title;
  entry.className = className;
  return window;
}

void SimWindowServices::Stack(HWND window) {
  std::erase(stacking_, window);
  stacking_.insert(stacking_.begin(), window);
}

bool SimWindowServices::IsTopLevel(HWND window) const {
  // One of the program's own windows is not top-level merely by having an entry; Stack must have
  // put it in the list first.
  return Exists(window) && std::find(stacking_.begin(), stacking_.end(), window) != stacking_.end();
}

HWND SimWindowServices::WindowFromPoint(ScreenPoint point) {
  HWND found = 0;
  for (const HWND window : stacking_) {
    const Window& entry = windows_[window];
    // Stacking order decides between overlapping windows, and a minimised one lets the point fall
    // through to the window below.
    if (entry.state != WindowState::Minimised && entry.geometry.contains(point.x, point.y)) {
      found = window;
      break;
    }
  }
  // Down to the innermost window there; the later made lies above.
  for (bool deeper = found != 0; deeper;) {
    deeper = false;
    // Handles count upwards, so walking the map backwards meets the latest made first: with
    // 0x10001 and 0x10002 overlapping inside 0x10000, 0x10002 wins. The search then repeats inside
    // the winner. It is skipped when nothing was found, as a holder of 0 would match every window
    // that is not an inner one.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (it->second.holder == found && it->second.geometry.contains(point.x, point.y)) {
        found = it->first;
        deeper = true;
        break;
      }
    }
  }
  return found;
}

HWND SimWindowServices::GetWindow(HWND window, unsigned relation) {
  if (relation == GW_HWNDFIRST) {
    // The walk runs over a copy, so restacking midway neither skips nor repeats a window. With A,
    // B, C stacked, raising C after the first call still gives B after A. A window destroyed since
    // the copy was made is still handed out.
    walk_ = stacking_;
    return walk_.empty() ? 0 : walk_.front();
  }
  if (relation != GW_HWNDNEXT) return 0;
  auto at = std::find(walk_.begin(), walk_.end(), window);
  // A handle outside the copy, as when no walk was begun, starts a fresh copy from the current
  // stacking.
  if (at == walk_.end()) {
    walk_ = stacking_;
    at = std::find(walk_.begin(), walk_.end(), window);
    if (at == walk_.end()) return 0;
  }
  return ++at == walk_.end() ? 0 : *at;
}

int SimWindowServices::GetWindowTextLength(HWND window) {
  ++textReads;
  return Exists(window) ? static_cast<int>(windows_[window].title.size()) : 0;
}

int SimWindowServices::GetWindowText(HWND window, QString& text, int maxCount) {
  ++textReads;
  return CopyToBuffer(Exists(window) ? windows_[window].title : QString(), text, maxCount);
}

bool SimWindowServices::SetWindowText(HWND window, const QString& text) {
  if (!Exists(window)) return false;
  windows_[window].title = text;
  return true;
}

HWND SimWindowServices::FindWindow(const QString& title) {
  for (const HWND window : stacking_)
    if (windows_[window].title == title) return window;
  return 0;
}

HWND SimWindowServices::GetParent(HWND window) {
  if (!Exists(window)) return 0;
  // A holder takes precedence over an owner.
  if (windows_[window].holder) return Exists(windows_[window].holder) ? windows_[window].holder : 0;
  // A cycle of owners, as a broken program could set up, ends at 0.
  std::vector<HWND> seen{window};
  // The chain is followed only to detect a cycle; the answer is still the immediate owner. If A is
  // owned by B and B by A, the walk from A comes back to A and gives 0.
  for (HWND owner = windows_[window].owner; Exists(owner); owner = windows_[owner].owner) {
    if (std::find(seen.begin(), seen.end(), owner) != seen.end()) return 0;
    seen.push_back(owner);
  }
  return Exists(windows_[window].owner) ? windows_[window].owner : 0;
}

int SimWindowServices::GetClassName(HWND window, QString& className, int maxCount) {
  ++textReads;
  return CopyToBuffer(Exists(window) ? windows_[window].className : QString(), className, maxCount);
}

long SimWindowServices::SendMessage(HWND window, unsigned message, unsigned long wParam,
                                    long lParam) {
  sentMessages_.push_back({window, message, wParam, lParam});
  if (!IsTopLevel(window)) return 0;
  Window& entry = windows_[window];
  if (message == WM_CLOSE || (message == WM_SYSCOMMAND && wParam == SC_CLOSE)) {
    // DestroyWindow erases the entry that this reference points to, so nothing may touch it
    // afterwards. The answer is 1 even when the window declines to close.
    if (entry.closesWhenAsked) DestroyWindow(window);
    return 1;
  }
  if (message != WM_SYSCOMMAND) return 0;
  switch (wParam) {
    case SC_MINIMIZE:
      entry.state = WindowState::Minimised;
      return 1;
    case SC_MAXIMIZE:
      entry.state = WindowState::Maximised;
      return 1;
    case SC_RESTORE:
      entry.state = WindowState::Normal;
      return 1;
    case SC_TASKLIST:
      if (!taskManagerStarts) return 0;
      ++taskManagerStarted;
      return 1;
    default:
      return 0;
  }
}

bool SimWindowServices::SetActiveWindow(HWND window) {
  if (!IsTopLevel(window)) return false;
  Window& entry = windows_[window];
  // Only a minimised window changes state; a maximised one stays maximised.
  if (entry.state == WindowState::Minimised) entry.state = WindowState::Normal;
  Stack(window);
  active = window;
  return true;
}

SimSystemQueries::SimSystemQueries(std::string root)
    : windowsDirectory(root + "/WINDOWS"), programDirectory(root + "/TOLVANE") {
  // Both directories must exist before fixtures are written, since WriteFile does not create
  // missing ones.
  QDir().mkpath(QString::fromStdString(windowsDirectory));
  QDir().mkpath(QString::fromStdString(programDirectory));
}

ProgramStart SimShell::StartProgram(const std::vector<std::string>& arguments) {
  startedPrograms.push_back(arguments);
  // The empty request is logged, then answered here because front() needs at least one element.
  if (arguments.empty()) return ProgramStart::NotFound;
  const auto outcome = outcomes.find(arguments.front());
  return outcome == outcomes.end() ? ProgramStart::Started : outcome->second;
}

void SimKeyboardState::Press(LockKey key, bool on) {
  // The state is stored before the handler runs, so a handler that asks IsKeyOn sees the new
  // value. It runs even when the key was already in that state.
  keys_[key] = on;
  if (handler_) handler_(key, on);
}

std::int16_t SimSystemQueries::GetFreeSystemResources(int which) {
  resourceQueries.push_back(which);
  // The hook runs before the figure is read, so it can still change what this query returns.
  if (onResourceQuery) onResourceQuery(which);
  return which >= 0 && which < 3 ? freeResources[static_cast<std::size_t>(which)] : 0;
}

bool SimSystemQueries::SystemHeapInfo(SYSHEAPINFO& info) {
  if (!heapInfo) return false;
  info = *heapInfo;
  return true;
}

int SimSystemQueries::GetSystemMetrics(int index) {
  const auto metric = systemMetrics.find(index);
  return metric == systemMetrics.end() ? 0 : metric->second;
}

int SimSystemQueries::GetDeviceCaps(int index) {
  const auto capability = deviceCaps.find(index);
  return capability == deviceCaps.end() ? 0 : capability->second;
}

int SimUserInterface::MessageBox(const QString& text, int flags, const QString& title) {
  messages.push_back({text, flags, title});
  // The hook comes before the look at the queue, so it can still supply the answer to this box. A
  // box opened from within it takes its answer first.
  if (whileMessageShown) whileMessageShown();
  if (answers.empty()) return mb::AnswerOK;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

QAction* SimUserInterface::PopupMenu(QMenu& menu) {
  // The menu is described before the choice runs, so the record keeps the state the user would
  // have seen.
  poppedMenus.push_back(Describe(menu));
  if (menuChoices.empty()) return nullptr;
  // The choice leaves the queue before it is called, so it may queue more choices or pop up
  // another menu itself.
  auto choice = std::move(menuChoices.front());
  menuChoices.pop_front();
  return choice(menu);
}

void SimUserInterface::RunModal(QDialog& form) {
  modalForms.push_back(form.objectName());
  if (modalScripts.empty()) return;
  auto script = std::move(modalScripts.front());
  modalScripts.pop_front();
  script(form);
}

std::optional<QString> SimUserInterface::OpenFileDialog(const QString& defaultExtension,
                                                        const QString& title,
                                                        const QString& filter) {
  fileDialogs.push_back({defaultExtension, title, filter});
  // A queued nullopt cancels too, which lets a test script a cancel followed by a path.
  if (fileDialogAnswers.empty()) return std::nullopt;
  auto answer = std::move(fileDialogAnswers.front());
  fileDialogAnswers.pop_front();
  return answer;
}

SimUserInterface::MenuChoice Choose(const QString& entryName) {
  return [entryName](QMenu& menu) -> QAction* {
    auto* action = menu.findChild<QAction*>(entryName);
    // Returning null would pass for a dismissed menu, so a misspelt name throws instead.
    if (!action) throw std::logic_error("no menu entry " + entryName.toStdString());
    return action;
  };
}

MenuEntry Describe(QMenu& menu) {
  MenuEntry entry{menu.objectName(), menu.title(), false, true, menu.isEnabled(), false, {}};
  for (QAction* action : menu.actions()) {
    if (QMenu* sub = action->menu()) {
      MenuEntry child = Describe(*sub);
      // Whether a submenu can be seen or used is taken from the action that opens it, replacing
      // what Describe filled in from the menu itself.
      child.visible = action->isVisible();
      child.enabled = action->isEnabled();
      entry.children.push_back(std::move(child));
    } else {
      entry.children.push_back({action->objectName(),
                                action->text(),
                                action->isSeparator(),
                                action->isVisible(),
                                action->isEnabled(),
                                action->isChecked(),
                                {}});
    }
  }
  return entry;
}

void SimSession::ExitWindows(std::uint32_t code, std::int16_t reserved, Reply reply) {
  exitRequests.push_back({code, reserved, {}, {}});
  // The request is logged before the reply runs, so the callback already finds it in exitRequests.
  if (reply) reply(outcome);
}

void SimSession::ExitWindowsExec(const QString& program, const QString& parameters, Reply reply) {
  execRequests.push_back({0, 0, program, parameters});
  if (reply) reply(outcome);
}

SimPlatform::SimPlatform() {
  if (!root_.isValid()) throw std::runtime_error("no temporary directory");
  auto windows = std::make_unique<SimWindowServices>();
  auto system = std::make_unique<SimSystemQueries>(root_.path().toStdString());
  auto keyboard = std::make_unique<SimKeyboardState>();
  auto shell = std::make_unique<SimShell>();
  auto ui = std::make_unique<SimUserInterface>();
  auto clock = std::make_unique<SimClock>();
  auto multimedia = std::make_unique<SimMultimediaSystem>();
  auto help = std::make_unique<SimHelpEngine>();
  auto session = std::make_unique<SimSession>();
  // The plain pointers must be taken before the moves below empty the locals. They stay valid as
  // long as platform_ keeps the same objects.
  windows_ = windows.get();
  system_ = system.get();
  keyboard_ = keyboard.get();
  shell_ = shell.get();
  ui_ = ui.get();
  clock_ = clock.get();
  multimedia_ = multimedia.get();
  help_ = help.get();
  session_ = session.get();
  // An empty drive: the CD player opens with no tracks.
  SimMedium& drive = multimedia->media["CDAudio"];
  drive.deviceType = "CDAudio";
  drive.capabilities = {.canPlay = true, .canPause = true, .canEject = true, .hasTracks = true};
  // This reads the directory through the local pointer, so it has to come before system is moved
  // away.
  platform_.profile = std::make_unique<ProfileEngine>(system->windowsDirectory);
  platform_.windows = std::move(windows);
  platform_.system = std::move(system);
  platform_.keyboard = std::move(keyboard);
  platform_.shell = std::move(shell);
  platform_.ui = std::move(ui);
  platform_.clock = std::move(clock);
  platform_.multimedia = std::move(multimedia);
  platform_.help = std::move(help);
  platform_.session = std::move(session);
}

bool SimHelpEngine::WinHelp(const std::string& helpFile, unsigned command, const QString& key) {
  calls.push_back({helpFile, command, key});
  // As the hook runs before opens is read, it can decide the result of this very call.
  if (onCall) onCall();
  return opens;
}

void SimPlatform::WriteFile(const std::string& path, const std::string& contents) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write " + path);
  // The explicit size keeps any zero bytes in the contents.
  file.write(contents.data(), static_cast<qint64>(contents.size()));
}

std::string SimPlatform::ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // A file that cannot be opened reads the same as an empty one.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace tolvane::sim
