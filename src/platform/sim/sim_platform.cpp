// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/sim_platform.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <algorithm>
#include <stdexcept>

#include "platform/linux/profile_engine.h"

namespace tolvane::sim {

bool SimWindowServices::SetWindowPos(HWND window, HWND insertAfter, int, int, int, int,
                                     unsigned flags) {
  stackingCalls_.push_back({window, insertAfter, flags});
  if (!Exists(window)) return false;
  if (insertAfter == HWND_TOPMOST) windows_[window].topmost = true;
  else if (insertAfter == HWND_NOTOPMOST) windows_[window].topmost = false;
  else return false;
  return true;
}

WindowState SimWindowServices::GetWindowState(HWND window) {
  return Exists(window) ? windows_[window].state : WindowState::Normal;
}

void SimWindowServices::SetWindowState(HWND window, WindowState state) {
  if (Exists(window)) windows_[window].state = state;
}

void SimWindowServices::ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) {
  if (Exists(window)) windows_[window].reservedBottom = band;
}

SimSystemQueries::SimSystemQueries(std::string root)
    : windowsDirectory(root + "/WINDOWS"), programDirectory(root + "/TOLVANE") {
  QDir().mkpath(QString::fromStdString(windowsDirectory));
  QDir().mkpath(QString::fromStdString(programDirectory));
}

void SimKeyboardState::Press(LockKey key, bool on) {
  keys_[key] = on;
  if (handler_) handler_(key, on);
}

int SimUserInterface::MessageBox(const QString& text, int flags, const QString& title) {
  messages.push_back({text, flags, title});
  if (answers.empty()) return mb::AnswerOK;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

QAction* SimUserInterface::PopupMenu(QMenu& menu) {
  poppedMenus.push_back(Describe(menu));
  if (menuChoices.empty()) return nullptr;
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

SimUserInterface::MenuChoice Choose(const QString& entryName) {
  return [entryName](QMenu& menu) -> QAction* {
    auto* action = menu.findChild<QAction*>(entryName);
    if (!action) throw std::logic_error("no menu entry " + entryName.toStdString());
    return action;
  };
}

MenuEntry Describe(QMenu& menu) {
  MenuEntry entry{menu.objectName(), menu.title(), false, true, menu.isEnabled(), false, {}};
  for (QAction* action : menu.actions()) {
    if (QMenu* sub = action->menu()) {
      MenuEntry child = Describe(*sub);
      child.visible = action->isVisible();
      child.enabled = action->isEnabled();
      entry.children.push_back(std::move(child));
    } else {
      entry.children.push_back({action->objectName(), action->text(), action->isSeparator(),
                                action->isVisible(), action->isEnabled(), action->isChecked(),
                                {}});
    }
  }
  return entry;
}

bool SimMultimediaDevice::Open(const std::string& deviceType, const std::string&) {
  open_ = std::find(availableDevices.begin(), availableDevices.end(), deviceType) !=
          availableDevices.end();
  return open_;
}

SimPlatform::SimPlatform() {
  if (!root_.isValid()) throw std::runtime_error("no temporary directory");
  auto windows = std::make_unique<SimWindowServices>();
  auto system = std::make_unique<SimSystemQueries>(root_.path().toStdString());
  auto keyboard = std::make_unique<SimKeyboardState>();
  auto shell = std::make_unique<SimShell>();
  auto ui = std::make_unique<SimUserInterface>();
  auto clock = std::make_unique<SimClock>();
  windows_ = windows.get();
  system_ = system.get();
  keyboard_ = keyboard.get();
  shell_ = shell.get();
  ui_ = ui.get();
  clock_ = clock.get();
  platform_.profile = std::make_unique<ProfileEngine>(system->windowsDirectory);
  platform_.windows = std::move(windows);
  platform_.system = std::move(system);
  platform_.keyboard = std::move(keyboard);
  platform_.shell = std::move(shell);
  platform_.ui = std::move(ui);
  platform_.clock = std::move(clock);
}

void SimPlatform::WriteFile(const std::string& path, const std::string& contents) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write " + path);
  file.write(contents.data(), static_cast<qint64>(contents.size()));
}

std::string SimPlatform::ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace tolvane::sim
