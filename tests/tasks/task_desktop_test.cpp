// SPDX-License-Identifier: GPL-3.0-or-later
// The window services and the task list on a real X server under openbox,
// with real clients (xterm, and clients this program starts as itself),
// checked with the desktop's own tools (wmctrl, xprop). Without a display
// the cases skip.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "linux_shell.h"
#include "mainwindow/sys_form.h"
#include "menus/menu_form.h"
#include "program_start.h"
#include "sim_platform.h"
#include "tasks/task_toolbar.h"
#include "test_strip_host.h"
#include "x11_connection.h"
#include "x11_window_services.h"

namespace tolvane {
namespace {

using desktop::ClickAt;
using desktop::HasDisplay;
using desktop::InternAtom;
using desktop::IsViewable;
using desktop::ManagedWindowTitled;
using desktop::ManagedWindowTitles;
using desktop::NetWmStates;
using desktop::OtherProgram;
using desktop::RunTool;
using desktop::ScopedEnvironment;
using desktop::WaitFor;
using desktop::WmState;
using desktop::Xprop;

// --- the clients this program starts as itself (see main) ---

constexpr const char* kClientMode = "--client";
// The name under which the program is the desktop's task manager.
constexpr const char* kTaskManagerStubName = "taskman-stub";
constexpr const char* kTaskManagerStubTitle = "Task Manager Stub";

// A window that takes WM_DELETE_WINDOW: says "asked" on stdout for each one
// and, when `closes`, goes. Prints its window id once it is mapped.
int RunClient(const std::string& title, bool closes, bool reportId) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 50, 50, 240, 160, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  const xcb_atom_t protocols = InternAtom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = InternAtom(c, "WM_DELETE_WINDOW");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, InternAtom(c, "_NET_WM_NAME"),
                      InternAtom(c, "UTF8_STRING"), 8, title.size(), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                      &deleteWindow);
  xcb_map_window(c, window);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (reportId) {
    std::printf("%u\n", window);
    std::fflush(stdout);
  }
  while (auto* event = xcb_wait_for_event(c)) {
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    const bool asked = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                       message->type == protocols && message->data.data32[0] == deleteWindow;
    std::free(event);
    if (!asked) continue;
    if (reportId) {
      std::printf("asked\n");
      std::fflush(stdout);
    }
    if (closes) break;
  }
  xcb_disconnect(c);
  return 0;
}

// --- tools ---

bool Listed(std::uint32_t window) { return ManagedWindowTitles().contains(window); }

// _NET_CLIENT_LIST_STACKING as xprop shows it, topmost first.
std::vector<std::uint32_t> StackingTopmostFirst() {
  const QString text = RunTool("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"}).text;
  std::vector<std::uint32_t> windows;
  static const QRegularExpression id("0x([0-9a-f]+)");
  for (auto it = id.globalMatch(text); it.hasNext();)
    windows.push_back(it.next().captured(1).toUInt(nullptr, 16));
  return {windows.rbegin(), windows.rend()};
}

bool IsIconic(std::uint32_t window) { return WmState(window) == "Iconic"; }

bool IsMaximised(std::uint32_t window) {
  const auto states = NetWmStates(window);
  return states.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
         states.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The walks handle events, so a client's output or end may have been taken
// in already: these look at what QProcess holds before waiting.
QByteArray NextLine(QProcess& process) {
  if (!WaitFor([&] { return process.canReadLine(); })) return {};
  return process.readLine().trimmed();
}

bool Ended(QProcess& process) {
  return WaitFor([&] { return process.state() == QProcess::NotRunning; });
}

// Answers message boxes as queued (Yes when none is), records them.
class ScriptedUserInterface final : public UserInterface {
 public:
  int MessageBox(const QString& text, int, const QString&) override {
    shown.push_back(text);
    if (answers.empty()) return mb::AnswerYes;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QAction* PopupMenu(QMenu&) override { return nullptr; }
  void RunModal(QDialog&) override {}
  std::optional<QString> OpenFileDialog(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }

  std::deque<int> answers;
  std::vector<QString> shown;
};

class TaskDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    connection_ = X11Connection::Open();
    ASSERT_NE(connection_, nullptr);
    windows_ = std::make_unique<X11WindowServices>(connection_);
    other_ = std::make_unique<OtherProgram>();
    ASSERT_TRUE(other_->Connected());
  }
  void TearDown() override {
    for (auto& client : clients_) {
      client->kill();
      client->waitForFinished();
    }
  }

  // A titled window of another program, managed by the window manager.
  xcb_window_t Show(const std::string& title) {
    const xcb_window_t window = other_->CreateWindow();
    other_->SetText(window, "_NET_WM_NAME", "UTF8_STRING", title);
    other_->Map(window);
    EXPECT_TRUE(WaitFor([&] { return Listed(window); })) << title;
    return window;
  }

  // A client process that takes WM_DELETE_WINDOW and closes or refuses.
  std::pair<QProcess*, xcb_window_t> StartClient(const QString& title, bool closes) {
    auto client = std::make_unique<QProcess>();
    client->start(QCoreApplication::applicationFilePath(),
                  {kClientMode, title, closes ? "closes" : "refuses"});
    EXPECT_TRUE(client->waitForReadyRead(10000));
    const xcb_window_t window = client->readLine().trimmed().toUInt();
    EXPECT_TRUE(WaitFor([&] { return Listed(window); })) << title.toStdString();
    clients_.push_back(std::move(client));
    return {clients_.back().get(), window};
  }

  // A task list on a strip of its own, which stays unmapped: the real
  // windows, shell and message boxes, the rest simulated.
  TaskToolbar& Toolbar() {
    if (!toolbar_) {
      shell_ = std::make_unique<LinuxShell>(connection_->DisplayName());
      host_ = std::make_unique<TestStripHost>(*windows_, sim_.system(), sim_.keyboard(), *shell_,
                                              ui_, sim_.clock());
      toolbar_ = std::make_unique<TaskToolbar>(host_->form, *host_);
    }
    return *toolbar_;
  }
  QStringList Entries() {
    QStringList entries;
    for (int i = 0; i < Toolbar().Task_List->count(); ++i)
      entries << Toolbar().Task_List->itemText(i);
    return entries;
  }
  void Select(const QString& title) {
    const int index = Toolbar().Task_List->findText(title, Qt::MatchExactly);
    ASSERT_GE(index, 0) << title.toStdString();
    Toolbar().Task_List->setCurrentIndex(index);
  }

  std::shared_ptr<X11Connection> connection_;
  std::unique_ptr<X11WindowServices> windows_;
  std::unique_ptr<OtherProgram> other_;
  std::vector<std::unique_ptr<QProcess>> clients_;
  ScriptedUserInterface ui_;
  sim::SimPlatform sim_;
  std::unique_ptr<LinuxShell> shell_;
  std::unique_ptr<TestStripHost> host_;
  std::unique_ptr<TaskToolbar> toolbar_;
};

TEST_F(TaskDesktop, TheListHoldsTheTitlesWmctrlShowsInStackingOrder) {
  const xcb_window_t untitled = other_->CreateWindow();
  other_->Map(untitled);
  ASSERT_TRUE(WaitFor([&] { return Listed(untitled); }));
  const xcb_window_t legacy = other_->CreateWindow();
  other_->SetText(legacy, "WM_NAME", "STRING", "Only a WM_NAME");
  other_->Map(legacy);
  ASSERT_TRUE(WaitFor([&] { return Listed(legacy); }));
  const xcb_window_t first = Show("Grüße aus 東京 \U0001F680");
  Show("Bob's Notes");
  Show("Bob's Notes");  // two of one title
  QProcess xterm;
  xterm.start("xterm", {"-T", "xterm under test", "-e", "sleep", "600"});
  ASSERT_TRUE(xterm.waitForStarted());
  ASSERT_TRUE(WaitFor([] { return ManagedWindowTitled("xterm under test").has_value(); }));
  // A changed order: the first window raised above the others.
  ASSERT_TRUE(windows_->SetActiveWindow(first));
  ASSERT_TRUE(WaitFor([&] { return StackingTopmostFirst().front() == first; }));

  Toolbar().FillTaskList();
  const auto titles = ManagedWindowTitles();
  QStringList expected;
  for (const std::uint32_t window : StackingTopmostFirst())
    if (window != untitled) expected << titles.at(window);
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(expected.size(), static_cast<qsizetype>(titles.size()) - 1);
  EXPECT_TRUE(Entries().contains("Only a WM_NAME"));
  EXPECT_EQ(Toolbar().Task_List->currentIndex(), -1);
  xterm.kill();
  xterm.waitForFinished();
}

TEST_F(TaskDesktop, SystemCommandsChangeWhatXpropReports) {
  const xcb_window_t window = Show("Commands under test");
  struct Step {
    unsigned long command;
    bool iconic;
    bool maximised;
  };
  const Step steps[] = {
      {SC_MINIMIZE, true, false}, {SC_RESTORE, false, false},
      {SC_MAXIMIZE, false, true}, {SC_MINIMIZE, true, true},
      {SC_RESTORE, false, true},  // back as it was before it was minimised
      {SC_RESTORE, false, false}, {SC_MINIMIZE, true, false},
      {SC_MAXIMIZE, false, true},  // maximising a minimised window shows it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QString::number(step.command, 16).toStdString());
    EXPECT_EQ(windows_->SendMessage(window, WM_SYSCOMMAND, step.command, 0), 1);
    EXPECT_TRUE(WaitFor([&] {
      return IsIconic(window) == step.iconic && IsMaximised(window) == step.maximised;
    })) << Xprop(window, "WM_STATE").toStdString()
        << "\n"
        << Xprop(window, "_NET_WM_STATE").toStdString();
  }
  EXPECT_EQ(windows_->SendMessage(window, WM_SYSCOMMAND, 0xF140 /* not served */, 0), 0);
}

TEST_F(TaskDesktop, CloseGoesThroughTheWindowManagerAndTheRefillNoLongerListsIt) {
  const auto [client, window] = StartClient("Closes when asked", true);
  Show("Stays");
  Toolbar().FillTaskList();
  Select("Closes when asked");
  Toolbar().SendWindowCommand(SC_CLOSE);
  EXPECT_TRUE(Ended(*client));
  EXPECT_FALSE(Entries().contains("Closes when asked"));
  EXPECT_TRUE(Entries().contains("Stays"));
  EXPECT_EQ(Toolbar().Task_List->currentIndex(), 0);
}

TEST_F(TaskDesktop, KillReachesAClientThatClosesAndOneThatAsksFirst) {
  const auto [refusing, refusingWindow] = StartClient("Asks before closing", false);
  const auto [closing, closingWindow] = StartClient("Closes at once", true);
  QProcess xterm;
  xterm.start("xterm", {"-T", "xterm to kill", "-e", "sleep", "600"});
  ASSERT_TRUE(xterm.waitForStarted());
  ASSERT_TRUE(WaitFor([] { return ManagedWindowTitled("xterm to kill").has_value(); }));
  Toolbar().FillTaskList();

  Select("Asks before closing");
  Toolbar().Kill();
  EXPECT_EQ(ui_.shown.back(), "Do you want to kill Asks before closing ?");
  EXPECT_EQ(NextLine(*refusing), "asked");
  EXPECT_TRUE(Entries().contains("Asks before closing"));

  for (const char* title : {"Closes at once", "xterm to kill"}) {
    SCOPED_TRACE(title);
    Select(title);
    Toolbar().Kill();
    EXPECT_FALSE(Entries().contains(title));
  }
  EXPECT_TRUE(Ended(*closing));
  EXPECT_TRUE(Ended(xterm));

  // Answered No, nothing is asked of the window: the request of the Yes that
  // follows is the only one it gets.
  Select("Asks before closing");
  ui_.answers = {mb::AnswerNo, mb::AnswerYes};
  Toolbar().Kill();
  Select("Asks before closing");
  Toolbar().Kill();
  EXPECT_EQ(NextLine(*refusing), "asked");
  EXPECT_FALSE(refusing->canReadLine());
}

TEST_F(TaskDesktop, CloseRequestsForceNothingOnAWindowThatTakesNone) {
  const xcb_window_t window = Show("Takes no close request");
  EXPECT_EQ(windows_->SendMessage(window, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(Listed(window));
}

TEST_F(TaskDesktop, TitlesSurviveSetWindowTextAsTheDesktopShowsThem) {
  const xcb_window_t window = Show("Before");
  struct Case {
    QString title;
    const char* wmNameType;
  };
  const Case cases[] = {
      {"Café au lait", "STRING"},
      {"Grüße – 東京 \U0001F680", "COMPOUND_TEXT"},
      {"Bob's \"quoted\" notes", "STRING"},
      {"", "STRING"},
  };
  // A Latin-1 WM_NAME of a program that sets no _NET_WM_NAME reads as text.
  const xcb_window_t legacy = other_->CreateWindow();
  other_->SetText(legacy, "WM_NAME", "STRING", "Caf\xE9 cr\xE8me");
  QString read;
  EXPECT_EQ(windows_->GetWindowText(legacy, read, 100), 10);
  EXPECT_EQ(read, "Café crème");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    ASSERT_TRUE(windows_->SetWindowText(window, c.title));
    QString read;
    const int length = windows_->GetWindowTextLength(window);
    EXPECT_EQ(windows_->GetWindowText(window, read, length + 1), c.title.size());
    EXPECT_EQ(read, c.title);
    if (c.title.isEmpty()) continue;
    // xprop decodes WM_NAME through Xlib, whatever its encoding.
    EXPECT_EQ(Xprop(window, "WM_NAME"),
              QStringLiteral("WM_NAME(%1) = \"%2\"").arg(c.wmNameType, c.title));
    EXPECT_TRUE(WaitFor([&] { return ManagedWindowTitles()[window] == c.title; }));
  }
}

TEST_F(TaskDesktop, AVanishedWindowIsAnOrdinaryMissingWindow) {
  const xcb_window_t window = Show("Soon gone");
  other_->Destroy(window);
  testing::internal::CaptureStderr();
  QString text = "stale";
  EXPECT_EQ(windows_->GetWindowTextLength(window), 0);
  EXPECT_EQ(windows_->GetWindowText(window, text, 100), 0);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(windows_->SetWindowText(window, "Back?"));
  EXPECT_EQ(windows_->GetClassName(window, text, 100), 0);
  EXPECT_EQ(windows_->GetParent(window), 0);
  EXPECT_FALSE(windows_->SetActiveWindow(window));
  EXPECT_EQ(windows_->FindWindow("Soon gone"), 0);
  for (const unsigned long command : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, SC_TASKLIST})
    EXPECT_EQ(windows_->SendMessage(window, WM_SYSCOMMAND, command, 0), 0) << command;
  EXPECT_EQ(windows_->SendMessage(window, WM_CLOSE, 0, 0), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TaskDesktop, WindowsDestroyedDuringAFillDoNoHarm) {
  std::vector<xcb_window_t> doomed;
  for (int i = 0; i < 5; ++i) doomed.push_back(Show("Doomed " + std::to_string(i)));
  const xcb_window_t survivor = Show("Survivor");
  // Between the first window of the walk and the next: the walk has asked
  // for every title already, and the windows go before it reads them.
  QTimer::singleShot(0, QCoreApplication::instance(), [&] {
    for (const xcb_window_t window : doomed) other_->Destroy(window);
  });
  testing::internal::CaptureStderr();
  Toolbar().FillTaskList();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(Entries().contains(""));
  EXPECT_TRUE(Entries().contains("Survivor"));
  for (const QString& entry : Entries())
    EXPECT_TRUE(entry == "Survivor" || entry.startsWith("Doomed ")) << entry.toStdString();
  // A walk over windows that went away since its start reads nothing of them.
  std::vector<HWND> walked;
  const xcb_window_t late = Show("Goes mid-walk");
  for (HWND h = windows_->GetWindow(0, GW_HWNDFIRST); h; h = windows_->GetWindow(h, GW_HWNDNEXT)) {
    if (walked.empty()) other_->Destroy(late);
    walked.push_back(h);
  }
  EXPECT_NE(std::find(walked.begin(), walked.end(), HWND{survivor}), walked.end());
  // Commands on the titles of windows that went do nothing.
  Select("Survivor");
  windows_->SendMessage(windows_->FindWindow("Doomed 0"), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsIconic(survivor));
}

TEST_F(TaskDesktop, TaskManagerEntryAndButtonStartTheProgramWinIniMapsTaskmanTo) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString stub = home.filePath(kTaskManagerStubName);
  ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), stub));
  QFile winIni(home.filePath("Win.ini"));
  ASSERT_TRUE(winIni.open(QIODevice::WriteOnly));
  winIni.write(("[programs]\ntaskman.exe=" + stub + "\n").toUtf8());
  winIni.close();
  ScopedEnvironment environment;
  environment.Set("windir", home.path().toStdString());
  auto stubWindows = [] {
    std::vector<std::uint32_t> found;
    for (const auto& [window, title] : ManagedWindowTitles())
      if (title == kTaskManagerStubTitle) found.push_back(window);
    return found;
  };
  auto closeStubs = [&] {
    for (const std::uint32_t window : stubWindows())
      windows_->SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return WaitFor([&] { return stubWindows().empty(); });
  };

  Toolbar().StartTaskManager();
  EXPECT_TRUE(WaitFor([&] { return stubWindows().size() == 1; }));
  EXPECT_TRUE(ui_.shown.empty());
  ASSERT_TRUE(closeStubs());

  // The "Task Manager" button asks a window for the desktop's task list.
  Show("Anchor");
  Toolbar().FillTaskList();
  Select("Anchor");
  Toolbar().OpenTaskList();
  EXPECT_TRUE(WaitFor([&] { return stubWindows().size() == 1; }));
  ASSERT_TRUE(closeStubs());

  // Nothing mapped: the user is told once, and nothing else happens.
  winIni.remove();
  Toolbar().StartTaskManager();
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_TRUE(ui_.shown[0].startsWith("Cannot start the task manager."));
}

TEST_F(TaskDesktop, PointerActiveWindowOwnersAndClasses) {
  const xcb_window_t window = Show("Under the pointer");
  ASSERT_TRUE(windows_->SetActiveWindow(window));
  EXPECT_TRUE(WaitFor([&] { return windows_->GetActiveWindow() == HWND{window}; }));
  const QRect place = other_->Geometry(window);
  other_->WarpPointer(place.center().x(), place.center().y());
  EXPECT_EQ(windows_->GetCursorPos(), (ScreenPoint{place.center().x(), place.center().y()}));
  // The client itself, not the frame the window manager put around it.
  EXPECT_EQ(windows_->WindowFromPoint({place.center().x(), place.center().y()}), HWND{window});

  other_->SetText(window, "WM_CLASS", "STRING", std::string_view("notepad\0Notepad\0", 16));
  QString className;
  EXPECT_EQ(windows_->GetClassName(window, className, 72), 7);
  EXPECT_EQ(className, "Notepad");
  EXPECT_EQ(windows_->GetClassName(window, className, 4), 3);
  EXPECT_EQ(className, "Not");

  const xcb_window_t dialog = Show("Owned dialog");
  const xcb_window_t other = Show("Owner's owner");
  other_->SetProperty(dialog, "WM_TRANSIENT_FOR", "WINDOW", {window});
  EXPECT_EQ(windows_->GetParent(dialog), HWND{window});
  EXPECT_EQ(windows_->GetParent(window), 0);
  other_->SetProperty(dialog, "WM_TRANSIENT_FOR", "WINDOW", {other_->root()});
  EXPECT_EQ(windows_->GetParent(dialog), 0) << "transient for the root: for its group";
  // A loop of owners, as a broken client may set: following parents ends.
  other_->SetProperty(dialog, "WM_TRANSIENT_FOR", "WINDOW", {other});
  other_->SetProperty(other, "WM_TRANSIENT_FOR", "WINDOW", {dialog});
  EXPECT_EQ(windows_->GetParent(dialog), 0);
  EXPECT_EQ(windows_->GetParent(other), 0);
}

TEST_F(TaskDesktop, EnterActivatesAndRaisesTheChosenWindow) {
  const xcb_window_t target = Show("Enter target");
  Show("On top");
  ASSERT_TRUE(windows_->SendMessage(target, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  ASSERT_TRUE(WaitFor([&] { return IsIconic(target); }));
  Toolbar().FillTaskList();
  Select("Enter target");
  Toolbar().EnterPressed();
  EXPECT_TRUE(WaitFor([&] {
    return !IsIconic(target) && windows_->GetActiveWindow() == HWND{target} &&
           StackingTopmostFirst().front() == target;
  }));
}

// The whole strip of this process on the Linux platform, with the Task
// Manager toolbar in front and a settings directory of its own.
class TaskListOnTheStrip : public testing::Test {
 protected:
  desktop::TolvaneHome home;
  ScopedEnvironment environment;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<SysForm> form;
  std::vector<std::unique_ptr<QProcess>> programs;

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    home.UseInThisProcess(environment);
    QFile settings(home.Path() + "/config/tolvane/Tolvane.Ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Settings]\nToolbar=1\n");
    settings.close();
    platform = std::make_unique<Platform>(MakeRealPlatform());
    form = std::make_unique<SysForm>(*platform);
    ASSERT_TRUE(form->StartUp());
    ASSERT_EQ(form->FrontToolbar(), kTaskToolbar);
  }
  void TearDown() override {
    for (auto& program : programs) {
      program->kill();
      program->waitForFinished();
    }
    form.reset();
    platform.reset();
  }

  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < form->tasks->Task_List->count(); ++i)
      entries << form->tasks->Task_List->itemText(i);
    return entries;
  }
  // An xterm of that title, once the window manager lists it.
  void StartXterm(const QString& title) {
    programs.push_back(std::make_unique<QProcess>());
    programs.back()->start("xterm", {"-title", title});
    ASSERT_TRUE(programs.back()->waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return ManagedWindowTitled(title).has_value(); }));
  }
};

TEST_F(TaskListOnTheStrip, TheStartUpFillListsTheStripItself) {
  EXPECT_EQ(Entries().count("Tolvane"), 1) << Entries().join(", ").toStdString();
}

TEST_F(TaskListOnTheStrip, AClickIntoTheListListsAWindowOpenedSince) {
  const QString title = QStringLiteral("tolvane-opened-after-the-strip");
  StartXterm(title);
  ASSERT_FALSE(Entries().contains(title));
  QWidget& list = *form->tasks->Task_List;
  const QPoint centre = list.mapToGlobal(list.rect().center());
  ASSERT_TRUE(ClickAt(centre.x(), centre.y()));
  EXPECT_TRUE(WaitFor([&] { return Entries().contains(title); }))
      << Entries().join(", ").toStdString();
  EXPECT_EQ(form->tasks->Task_List->currentIndex(), -1);
  form->tasks->Task_List->hidePopup();
}

TEST_F(TaskListOnTheStrip, AShownTipIsNoEntryOfTheList) {
  QWidget& button = *form->tasks->TaskPopupButton;
  const QPoint centre = button.mapToGlobal(button.rect().center());
  ASSERT_TRUE(form->tooltips.ShowTipFor(button, {centre.x(), centre.y()}));
  const auto tip = static_cast<std::uint32_t>(form->tooltips.Tip()->winId());
  // A window the window manager manages is mapped only once it manages it.
  ASSERT_TRUE(WaitFor([&] { return IsViewable(tip); }));
  form->tasks->FillTaskList();
  EXPECT_EQ(Entries().count("Tolvane"), 1) << Entries().join(", ").toStdString();
  EXPECT_FALSE(ManagedWindowTitles().contains(tip));
}

// A display of its own with no window manager, for cases that play one
// themselves or need none: another program on it, and the window services.
class TaskDesktopWithoutWindowManager : public testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb";
    server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    ASSERT_TRUE(server_.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return server_.canReadLine(); }));
    // Not ":" + std::string: GCC 12 takes that for an overlapping copy (-Wrestrict).
    const std::string display = (':' + server_.readLine().trimmed()).toStdString();
    environment_.Set("DISPLAY", display);
    other_ = std::make_unique<OtherProgram>();
    ASSERT_TRUE(other_->Connected());
    auto connection = X11Connection::Open(display);
    ASSERT_NE(connection, nullptr);
    windows_ = std::make_unique<X11WindowServices>(connection);
  }
  void TearDown() override {
    windows_.reset();
    other_.reset();
    server_.kill();
    server_.waitForFinished();
  }

  std::unique_ptr<OtherProgram> other_;
  std::unique_ptr<X11WindowServices> windows_;

 private:
  QProcess server_;
  ScopedEnvironment environment_;
};

// A display without a window manager: the root's mapped children are the
// top-level windows, and the focus names the active one.
TEST_F(TaskDesktopWithoutWindowManager, WalksTheRootsMappedChildrenTopmostFirst) {
  OtherProgram& other = *other_;
  X11WindowServices& windows = *windows_;

  const xcb_window_t bottom = other.CreateWindow();
  const xcb_window_t hidden = other.CreateWindow();
  const xcb_window_t menu = other.CreateWindow(true);
  const xcb_window_t top = other.CreateWindow();
  for (const xcb_window_t window : {bottom, menu, top}) other.Map(window);
  other.SetText(bottom, "WM_NAME", "STRING", "Bottom");
  other.SetText(hidden, "WM_NAME", "STRING", "Hidden");
  other.SetText(top, "_NET_WM_NAME", "UTF8_STRING", "Top");
  std::vector<HWND> walked;
  for (HWND h = windows.GetWindow(0, GW_HWNDFIRST); h; h = windows.GetWindow(h, GW_HWNDNEXT))
    walked.push_back(h);
  EXPECT_EQ(walked, (std::vector<HWND>{top, bottom}));
  EXPECT_EQ(windows.FindWindow("Bottom"), HWND{bottom});

  ASSERT_TRUE(windows.SetActiveWindow(bottom));
  EXPECT_EQ(windows.GetActiveWindow(), HWND{bottom});
  walked.clear();
  for (HWND h = windows.GetWindow(0, GW_HWNDFIRST); h; h = windows.GetWindow(h, GW_HWNDNEXT))
    walked.push_back(h);
  EXPECT_EQ(walked, (std::vector<HWND>{bottom, top})) << "activating raises";
}

// The active window and the window manager's presence are kept between
// questions: every change on the root, and the end of the window manager's
// check window, must be seen at the next question.
TEST_F(TaskDesktopWithoutWindowManager, ActiveWindowFollowsTheRootAsWindowManagersComeAndGo) {
  OtherProgram& other = *other_;
  X11WindowServices& windows = *windows_;
  const xcb_window_t first = other.CreateWindow();
  const xcb_window_t second = other.CreateWindow();
  const xcb_window_t focused = other.CreateWindow();
  for (const xcb_window_t window : {first, second, focused}) other.Map(window);
  ASSERT_TRUE(windows.SetActiveWindow(focused));
  ASSERT_TRUE(WaitFor([&] { return windows.GetActiveWindow() == HWND{focused}; }));

  // A window manager arrives and names the active window.
  const auto startWindowManager = [&] {
    const xcb_window_t check = other.CreateWindow();
    other.SetProperty(check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    other.SetProperty(other.root(), "_NET_ACTIVE_WINDOW", "WINDOW", {first});
    other.SetProperty(other.root(), "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    return check;
  };
  xcb_window_t check = startWindowManager();
  EXPECT_TRUE(WaitFor([&] { return windows.GetActiveWindow() == HWND{first}; }));
  const struct {
    std::vector<std::uint32_t> active;
    HWND expected;
  } changes[] = {{{second}, second}, {{}, 0}, {{first}, first}};
  for (const auto& change : changes) {
    other.SetProperty(other.root(), "_NET_ACTIVE_WINDOW", "WINDOW", change.active);
    EXPECT_TRUE(WaitFor([&] { return windows.GetActiveWindow() == change.expected; }))
        << "active window " << change.expected;
  }

  // It ends and leaves the root's properties behind: the focus counts again.
  other.Destroy(check);
  EXPECT_TRUE(WaitFor([&] { return windows.GetActiveWindow() == HWND{focused}; }));
  check = startWindowManager();
  EXPECT_TRUE(WaitFor([&] { return windows.GetActiveWindow() == HWND{first}; }));
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  const std::string_view name = argv[0];
  if (name.substr(name.rfind('/') + 1) == tolvane::kTaskManagerStubName)
    return tolvane::RunClient(tolvane::kTaskManagerStubTitle, true, false);
  if (argc == 4 && std::string_view(argv[1]) == tolvane::kClientMode)
    return tolvane::RunClient(argv[2], std::string_view(argv[3]) == "closes", true);
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<QCoreApplication> application;
  if (tolvane::HasDisplay()) {
    application = std::make_unique<QApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
