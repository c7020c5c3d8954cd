// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A simulated desktop for tests: every port answers from state the test sets,
// and records what the program asked of it.

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim_multimedia.h"

namespace tolvane::sim {

class SimWindowServices final : public WindowServices {
 public:
  struct Window {
    WindowState state = WindowState::Normal;
    bool topmost = false;
    std::optional<ScreenEdgeReservation> reservedBottom;
    // Other programs' windows:
    QString title;
    QString className;
    HWND owner = 0;
    HWND holder = 0;              // for a window inside another: the one that holds it
    QRect geometry;               // screen pixels, for WindowFromPoint
    bool closesWhenAsked = true;  // false: a program that asks first and is told no
  };
  struct StackingCall {
    HWND window;
    HWND insertAfter;
    unsigned flags;
  };
  struct SentMessage {
    HWND window;
    unsigned message;
    unsigned long wParam;
    long lParam;
  };

  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  WindowState GetWindowState(HWND window) override;
  void SetWindowState(HWND window, WindowState state) override;
  void ReserveBottomEdge(HWND window, const ScreenEdgeReservation& band) override;

  ScreenPoint GetCursorPos() override { return cursor; }
  HWND WindowFromPoint(ScreenPoint point) override;
  HWND GetWindow(HWND window, unsigned relation) override;
  int GetWindowTextLength(HWND window) override;
  int GetWindowText(HWND window, QString& text, int maxCount) override;
  bool SetWindowText(HWND window, const QString& text) override;
  HWND FindWindow(const QString& title) override;
  HWND GetActiveWindow() override { return Exists(active) ? active : 0; }
  HWND GetParent(HWND window) override;
  int GetClassName(HWND window, QString& className, int maxCount) override;
  long SendMessage(HWND window, unsigned message, unsigned long wParam, long lParam) override;
  bool SetActiveWindow(HWND window) override;

  // Windows come into being when first used, like our own Qt windows do.
  Window& WindowFor(HWND window) { return windows_[window]; }
  void DestroyWindow(HWND window);
  const std::vector<StackingCall>& stackingCalls() const { return stackingCalls_; }

  // A window of another program, put on top of the stacking; its handle is
  // far from the small numbers of our own offscreen Qt windows.
  HWND OpenWindow(const QString& title, const QString& className = QStringLiteral("SimApp"));
  // A window inside another, above the ones made there before; not top-level.
  HWND OpenInnerWindow(HWND holder, const QRect& geometry, const QString& title = QString(),
                       const QString& className = QString());
  // Puts an existing handle (one of ours, say) on top of the stacking.
  void Stack(HWND window);
  // Topmost first.
  const std::vector<HWND>& stacking() const { return stacking_; }
  const std::vector<SentMessage>& sentMessages() const { return sentMessages_; }

  ScreenPoint cursor;
  HWND active = 0;
  bool taskManagerStarts = true;  // what SC_TASKLIST finds
  int taskManagerStarted = 0;
  // Titles, title lengths and class names read: on X each is a wait on the server.
  int textReads = 0;

 private:
  bool Exists(HWND window) const { return window != 0 && !destroyed_.contains(window); }
  bool IsTopLevel(HWND window) const;
  std::map<HWND, Window> windows_;
  std::map<HWND, bool> destroyed_;
  std::vector<StackingCall> stackingCalls_;
  std::vector<HWND> stacking_;
  std::vector<HWND> walk_;
  std::vector<SentMessage> sentMessages_;
  HWND nextHandle_ = 0x10000;
};

class SimSystemQueries final : public SystemQueries {
 public:
  explicit SimSystemQueries(std::string root);
  std::uint32_t GetVersion() override { return version; }
  std::string GetWindowsDirectory() override { return windowsDirectory; }
  // Keeps `added` for the test, which writes the sections and calls it.
  void CompleteMediaSections(std::function<void()> added) override {
    mediaSectionsAdded = std::move(added);
  }
  std::string GetProgramDirectory() override { return programDirectory; }
  ScreenMetrics GetScreenMetrics() override { return metrics; }

  std::uint32_t version = 0x0A03;  // 3.10
  std::string windowsDirectory;
  std::string programDirectory;
  std::function<void()> mediaSectionsAdded;
  ScreenMetrics metrics{640, 480, 15, 15};

  // Free resources by GFSR_ number; every query is logged, and
  // `onResourceQuery` runs as it is asked.
  std::int16_t GetFreeSystemResources(int which) override;
  std::array<std::int16_t, 3> freeResources{75, 75, 75};
  std::vector<int> resourceQueries;
  std::function<void(int)> onResourceQuery;

  std::uint32_t GetWinFlags() override { return winFlags; }
  std::uint64_t GetFreeSpace(unsigned) override { return freeSpace; }
  std::uint64_t GlobalCompact(std::uint32_t) override { return largestFreeBlock; }
  // Fails while `heapInfo` is unset.
  bool SystemHeapInfo(SYSHEAPINFO& info) override;
  std::uint64_t GetCurrentTime() override { return currentTime; }
  // Unset metrics read 0.
  int GetSystemMetrics(int index) override;
  unsigned GetDoubleClickTime() override { return doubleClickTime; }
  // Unset capabilities read 0.
  int GetDeviceCaps(int index) override;
  std::string GetSystemDirectory() override { return systemDirectory; }
  std::string GetOperatingSystemName() override { return operatingSystemName; }

  std::uint32_t winFlags = WF_PMODE | WF_ENHANCED | WF_CPU486 | WF_80x87;
  std::uint64_t freeSpace = 16 * 1024 * 1024;
  std::uint64_t largestFreeBlock = 8 * 1024 * 1024;
  std::optional<SYSHEAPINFO> heapInfo = SYSHEAPINFO{12, 80, 70, 0, 0};
  std::uint64_t currentTime = 60000;
  std::map<int, int> systemMetrics{{SM_MOUSEPRESENT, 1}};
  unsigned doubleClickTime = 500;
  std::map<int, int> deviceCaps{{PLANES, 1}, {BITSPIXEL, 8}};
  std::string systemDirectory = "/usr/lib/SimSystem";
  std::string operatingSystemName = "Sim OS 1.0, Sim X 1.0";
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
  // Records the start; the outcome is what `outcomes` holds for the name
  // (arguments[0]), Started for any other.
  ProgramStart StartProgram(const std::vector<std::string>& arguments) override;
  std::string MappedProgram(const std::string& name) override {
    const auto mapped = mappedPrograms.find(name);
    return mapped == mappedPrograms.end() ? std::string() : mapped->second;
  }
  void SetEndRequestHandler(std::function<void()> handler) override {
    endRequestHandler = std::move(handler);
  }

  bool anotherInstanceRunning = false;
  int terminations = 0;
  std::map<std::string, ProgramStart> outcomes;
  std::vector<std::vector<std::string>> startedPrograms;  // every start asked for
  std::map<std::string, std::string> mappedPrograms;      // Win.ini [programs]
  std::function<void()> endRequestHandler;                // what a SIGTERM would run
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
  std::optional<QString> OpenFileDialog(const QString& defaultExtension, const QString& title,
                                        const QString& filter) override;

  // Answers are taken in order; with none queued a box is answered OK (1).
  std::deque<int> answers;
  std::vector<Shown> messages;
  // Runs while a box is up, as the events of its nested loop would.
  std::function<void()> whileMessageShown;

  // With no choice queued a menu is dismissed.
  std::deque<MenuChoice> menuChoices;
  std::vector<MenuEntry> poppedMenus;

  // With no script queued a modal form is closed at once.
  std::deque<ModalScript> modalScripts;
  std::vector<QString> modalForms;

  struct FileDialogShown {
    QString defaultExtension;
    QString title;
    QString filter;
  };
  // Paths chosen in order; with none queued the dialog is cancelled.
  std::deque<std::optional<QString>> fileDialogAnswers;
  std::vector<FileDialogShown> fileDialogs;
};

// Chooses the entry with this object name anywhere in the popped-up menu.
SimUserInterface::MenuChoice Choose(const QString& entryName);

// The menu's visible state, depth first.
MenuEntry Describe(QMenu& menu);

class SimClock final : public Clock {
 public:
  QDateTime Now() override { return now; }
  QDateTime now{QDate(1994, 3, 15), QTime(9, 30, 0)};

  QLocale Locale() override { return locale; }
  QLocale locale{QLocale::English, QLocale::UnitedStates};
};

class SimHelpEngine final : public HelpEngine {
 public:
  struct Call {
    std::string helpFile;
    unsigned command;
    QString key;
  };
  std::string ApplicationHelpFile() override { return applicationHelpFile; }
  // Records the call; runs `onCall` as it is made and answers `opens`.
  bool WinHelp(const std::string& helpFile, unsigned command, const QString& key) override;

  std::string applicationHelpFile = "/usr/share/tolvane/help/tolvane.qch";
  bool opens = true;
  std::vector<Call> calls;
  std::function<void()> onCall;
};

class SimSession final : public Session {
 public:
  struct Request {
    std::uint32_t code = 0;  // ExitWindows
    std::int16_t reserved = 0;
    QString program;  // ExitWindowsExec
    QString parameters;
    bool operator==(const Request&) const = default;
  };
  // Records the request and replies with `outcome` at once.
  void ExitWindows(std::uint32_t code, std::int16_t reserved, Reply reply) override;
  void ExitWindowsExec(const QString& program, const QString& parameters, Reply reply) override;
  void ActivateScreenSaver() override { ++screenSaverActivations; }

  SessionOutcome outcome;
  std::vector<Request> exitRequests;
  std::vector<Request> execRequests;
  int screenSaverActivations = 0;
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
  SimMultimediaSystem& multimedia() { return *multimedia_; }
  SimHelpEngine& help() { return *help_; }
  SimSession& session() { return *session_; }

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
  SimMultimediaSystem* multimedia_;
  SimHelpEngine* help_;
  SimSession* session_;
};

}  // namespace tolvane::sim
