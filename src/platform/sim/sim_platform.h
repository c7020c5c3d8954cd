// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A simulated desktop for tests: every port answers from state the test sets,
// and records what the program asked of it.

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane::sim {

class SimWindowServices final : public WindowServices {
 public:
  struct Window {
    WindowState state = WindowState::Normal;
    bool topmost = false;
    std::optional<ScreenEdgeReservation> reservedBottom;
  };
  struct StackingCall {
    HWND window;
    HWND insertAfter;
    unsigned flags;
  };

  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  WindowState GetWindowState(HWND window) override;
  void SetWindowState(HWND window, WindowState state) override;
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override;

  // Windows come into being when first used, like our own Qt windows do.
  Window& WindowFor(HWND window) { return windows_[window]; }
  void DestroyWindow(HWND window) { destroyed_[window] = true; windows_.erase(window); }
  const std::vector<StackingCall>& stackingCalls() const { return stackingCalls_; }

 private:
  bool Exists(HWND window) const { return !destroyed_.contains(window); }
  std::map<HWND, Window> windows_;
  std::map<HWND, bool> destroyed_;
  std::vector<StackingCall> stackingCalls_;
};

class SimSystemQueries final : public SystemQueries {
 public:
  explicit SimSystemQueries(std::string root);
  std::uint32_t GetVersion() override { return version; }
  std::string GetWindowsDirectory() override { return windowsDirectory; }
  std::string GetProgramDirectory() override { return programDirectory; }
  ScreenMetrics GetScreenMetrics() override { return metrics; }

  std::uint32_t version = 0x0A03;  // 3.10
  std::string windowsDirectory;
  std::string programDirectory;
  ScreenMetrics metrics{640, 480, 15, 15};
};

class SimKeyboardState final : public KeyboardState {
 public:
  bool IsKeyOn(LockKey key) override { return keys_[key]; }
  void SetChangeHandler(std::function<void(LockKey, bool)> handler) override {
    handler_ = std::move(handler);
  }
  void Press(LockKey key, bool on);

 private:
  std::map<LockKey, bool> keys_;
  std::function<void(LockKey, bool)> handler_;
};

class SimShell final : public Shell {
 public:
  bool ClaimSingleInstance() override { return !anotherInstanceRunning; }
  void TerminateProgram() override { ++terminations; }

  bool anotherInstanceRunning = false;
  int terminations = 0;
};

// One entry of a menu as it stood when the menu popped up.
struct MenuEntry {
  QString name;
  QString caption;
  bool separator = false;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuEntry> children;
};

class SimUserInterface final : public UserInterface {
 public:
  struct Shown {
    QString text;
    int flags;
    QString title;
  };
  using MenuChoice = std::function<QAction*(QMenu&)>;
  using ModalScript = std::function<void(QDialog&)>;

  int MessageBox(const QString& text, int flags, const QString& title) override;
  QAction* PopupMenu(QMenu& menu) override;
  void RunModal(QDialog& form) override;

  // Answers are taken in order; with none queued a box is answered OK (1).
  std::deque<int> answers;
  std::vector<Shown> messages;

  // With no choice queued a menu is dismissed.
  std::deque<MenuChoice> menuChoices;
  std::vector<MenuEntry> poppedMenus;

  // With no script queued a modal form is closed at once.
  std::deque<ModalScript> modalScripts;
  std::vector<QString> modalForms;
};

// Chooses the entry with this object name anywhere in the popped-up menu.
SimUserInterface::MenuChoice Choose(const QString& entryName);

// The menu's visible state, depth first.
MenuEntry Describe(QMenu& menu);

class SimClock final : public Clock {
 public:
  QDateTime Now() override { return now; }
  QDateTime now{QDate(1994, 3, 15), QTime(9, 30, 0)};
};

class SimMultimediaDevice final : public MultimediaDevice {
 public:
  bool Open(const std::string& deviceType, const std::string& fileName) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

  std::vector<std::string> availableDevices;

 private:
  bool open_ = false;
};

// A platform whose files live in a temporary directory of their own.
class SimPlatform {
 public:
  SimPlatform();

  Platform& platform() { return platform_; }
  SimWindowServices& windows() { return *windows_; }
  SimSystemQueries& system() { return *system_; }
  SimKeyboardState& keyboard() { return *keyboard_; }
  SimShell& shell() { return *shell_; }
  SimUserInterface& ui() { return *ui_; }
  SimClock& clock() { return *clock_; }

  std::string IniFileName() const { return system_->programDirectory + "/Tolvane.Ini"; }
  std::string SystemIniName() const { return system_->windowsDirectory + "/System.ini"; }
  // Writes a whole file, for fixtures.
  static void WriteFile(const std::string& path, const std::string& contents);
  static std::string ReadFile(const std::string& path);

 private:
  QTemporaryDir root_;
  Platform platform_;
  SimWindowServices* windows_;
  SimSystemQueries* system_;
  SimKeyboardState* keyboard_;
  SimShell* shell_;
  SimUserInterface* ui_;
  SimClock* clock_;
};

}  // namespace tolvane::sim
