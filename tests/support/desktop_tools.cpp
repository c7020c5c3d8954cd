// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_tools.h"

#include <xcb/screensaver.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tolvane::desktop {

// --- tools ---

bool HasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

// Blocks without an event loop, so windows of this process handle no events until the tool has
// ended or ten seconds have passed. The result tells a failure by `status`; many of the readers
// below look just at `text` and search it for a mark that an error message lacks.
Output RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LC_ALL", "C.UTF-8");
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // False also for a tool that could not be started. The text read so far is dropped, and the
  // second wait reaps the killed process before `process` goes out of scope.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  // The exit code means something after a normal exit alone, hence -1 for a crash. The text is
  // kept in both cases.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

// The check runs before the deadline is looked at, so a condition that already holds returns at
// once, even with 0 milliseconds. The deadline is not a hard limit: a check that runs a tool can
// itself block for as long as RunTool does.
bool WaitFor(const std::function<bool()>& check, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!check()) {
    if (deadline.hasExpired()) return false;
    // A nested loop of 20 ms delivers events and timers between two checks. A plain sleep would
    // stall windows of this process, and a condition that depends on their events would not come
    // true.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

bool MovePointer(int x, int y) {
  const QString here = RunTool("xdotool", {"getmouselocation"}).text;
  // xdotool prints "x:10 y:20 screen:0 ...". The space after the second number matters: without it
  // a wanted y of 2 would match a pointer at y:20.
  if (here.startsWith(QStringLiteral("x:%1 y:%2 ").arg(x).arg(y))) return true;
  return RunTool("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y)})
             .status == 0;
}

bool ClickAt(int x, int y) {
  // No click is sent when the pointer did not arrive, as it would land on whatever lies under it.
  return MovePointer(x, y) && RunTool("xdotool", {"click", "1"}).status == 0;
}

// Qt ignores key events sent to a window (xdotool's --window): the window
// gets the focus first and the keys come as if from the keyboard.
bool TypeText(const QString& window, const QString& text) {
  // Typing depends on the activation having worked; otherwise the keys would go to another window
  // that has the focus. The "--" ends xdotool's options, so a text such as "-5" is typed and not
  // read as an option.
  return RunTool("xdotool", {"windowactivate", "--sync", window}).status == 0 &&
         RunTool("xdotool", {"type", "--", text}).status == 0;
}

// Activates before the key for the same reason as TypeText, and is false when either step fails.
bool PressKey(const QString& window, const QString& key) {
  return RunTool("xdotool", {"windowactivate", "--sync", window}).status == 0 &&
         RunTool("xdotool", {"key", "--", key}).status == 0;
}

// --- windows as the tools show them ---

QString HexWindowId(std::uint32_t window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

// Takes the id in hexadecimal or decimal, as xprop does. For a vanished window the result is
// xprop's error text, not an empty string, because RunTool merges both streams.
QString Xprop(const QString& window, const QString& property) {
  return RunTool("xprop", {"-id", window, property}).text.trimmed();
}

QString Xprop(std::uint32_t window, const QString& property) {
  return Xprop(HexWindowId(window), property);
}

QString XpropBytes(std::uint32_t window, const QString& property) {
  return RunTool("xprop", {"-id", HexWindowId(window), "-f", property, "8x", property})
      .text.trimmed();
}

std::set<QString> NetWmStates(std::uint32_t window) {
  const QString text = Xprop(window, "_NET_WM_STATE");
  const auto equals = text.indexOf('=');
  // A missing property prints "not found." without an equals sign and gives the empty set.
  // "_NET_WM_STATE(ATOM) = A, B" gives A and B; a property that is there but empty leaves nothing
  // after the sign, and skipping empty parts keeps a blank atom out.
  if (equals < 0) return {};
  std::set<QString> states;
  for (const QString& atom : text.mid(equals + 1).split(',', Qt::SkipEmptyParts)) {
    states.insert(atom.trimmed());
  }
  return states;
}

// Compares the full atom name and runs xprop anew at each call, so it can serve as a WaitFor
// condition.
bool HasNetWmState(std::uint32_t window, const QString& state) {
  return NetWmStates(window).count(state) != 0;
}

QString WmState(std::uint32_t window) {
  // xprop prints WM_STATE over several lines, one of them "window state: Normal", from which the
  // word is captured.
  const auto match = QRegularExpression("window state: (\\w+)").match(Xprop(window, "WM_STATE"));
  return match.hasMatch() ? match.captured(1) : QString();
}

std::map<std::uint32_t, QString> ManagedWindowTitles() {
  std::map<std::uint32_t, QString> titles;
  // Columns are id, workspace, host and title. "0x01a00003 -1 host My title" gives the id 1a00003
  // and "My title": the minus sign allows for windows on every workspace, and the last group takes
  // the title with its spaces.
  static const QRegularExpression line("^0x([0-9a-f]+) +-?\\d+ \\S+ (.*)$");
  for (const QString& text : RunTool("wmctrl", {"-l", "-u"}).text.split('\n')) {
    if (const auto m = line.match(text); m.hasMatch())
      titles[m.captured(1).toUInt(nullptr, 16)] = m.captured(2);
  }
  return titles;
}

std::optional<std::uint32_t> ManagedWindowTitled(const QString& title) {
  // The map is ordered by id, so of several windows with the same title the lowest id is returned.
  for (const auto& [window, windowTitle] : ManagedWindowTitles())
    if (windowTitle == title) return window;
  return std::nullopt;
}

QStringList ClientWindows(qint64 pid) {
  QStringList windows;
  for (const QString& line : RunTool("wmctrl", {"-lp"}).text.split('\n', Qt::SkipEmptyParts)) {
    // With -p the third column is the process id: "0x01a00003  0 4242 host Title" has 4242 in
    // fields[2]. Skipping empty parts makes up for the padding between columns.
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields.size() >= 3 && fields[2].toLongLong() == pid) windows << fields[0];
  }
  return windows;
}

std::optional<QString> WindowOfPidTitled(qint64 pid, const QString& title) {
  // One wmctrl listing gives the titles and another the processes, joined here by window id. They
  // are taken one after the other, so a window that shows up in just one of them is passed over.
  const std::map<std::uint32_t, QString> titles = ManagedWindowTitles();
  for (const QString& window : ClientWindows(pid)) {
    // Base 0 lets toUInt read the 0x prefix that ClientWindows leaves in place.
    const auto found = titles.find(window.toUInt(nullptr, 0));
    if (found != titles.end() && found->second == title) return window;
  }
  return std::nullopt;
}

std::optional<QString> StripWindowOf(qint64 pid) {
  // The height is the sole mark looked for, and the first match in wmctrl's order wins. A window
  // that closes after the listing has no geometry and is skipped.
  for (const QString& window : ClientWindows(pid))
    if (auto g = WindowGeometry(window); g && g->height == 28) return window;
  return std::nullopt;
}

std::optional<Geometry> WindowGeometry(const QString& window) {
  const QString info = RunTool("xwininfo", {"-id", window}).text;
  // An error message lacks this word, which tells a missing window from a real answer.
  if (!info.contains("Absolute")) return std::nullopt;
  // Reads the number after "label:", so "Width: 300" gives 300. The match is case-sensitive, which
  // keeps "Border width" from being taken for "Width". A label not found gives -1, which as a
  // coordinate can also be a true position.
  auto value = [&info](const char* label) {
    const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
    const auto match = pattern.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return Geometry{value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                  value("Height")};
}

namespace {
// `window` holds the xwininfo options that choose the window, such as -root or -id with an id. An
// error message has no id to match and gives an empty string.
QString PrintedWindowId(const QStringList& window) {
  const auto match = QRegularExpression(QStringLiteral("Window id: (\\d+)"))
                         .match(RunTool("xwininfo", QStringList{"-int"} + window).text);
  return match.hasMatch() ? match.captured(1) : QString();
}
}  // namespace

QString DecimalWindowId(std::uint32_t window) {
  return PrintedWindowId({"-id", HexWindowId(window)});
}

QString RootWindowDecimalId() { return PrintedWindowId({"-root"}); }

std::vector<ChildWindow> ChildWindows(std::uint32_t window) {
  // "     4194353 (has no name): ()  119x68+0+0  +501+120": relative, then absolute place.
  static const QRegularExpression line(QStringLiteral(
      "^\\s+(\\d+) .*\\s(\\d+)x(\\d+)[+-]+\\d+[+-]+\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
  // For the sample line above, the groups give id 4194353 and QRect(501, 120, 119, 68): the size
  // comes from the third column, the place from the last. The pattern is tied to the end of the
  // line, so digits in a title don't confuse it.
  std::vector<ChildWindow> children;
  const QString text = RunTool("xwininfo", {"-children", "-int", "-id", HexWindowId(window)}).text;
  for (const QString& each : text.split('\n')) {
    const auto match = line.match(each);
    // The lines about the window itself, its root, its parent and the number of children don't fit
    // the pattern and drop out here.
    if (!match.hasMatch()) continue;
    children.push_back({match.captured(1), match.captured(1).toUInt(),
                        QRect(match.captured(4).toInt(), match.captured(5).toInt(),
                              match.captured(2).toInt(), match.captured(3).toInt())});
  }
  return children;
}

bool IsViewable(std::uint32_t window) {
  // A window that no longer exists gives false as well, since the error text lacks the phrase.
  return RunTool("xwininfo", {"-id", HexWindowId(window)}).text.contains("Map State: IsViewable");
}

// Parses like NetWmStates but keeps order and duplicates, which matter where the first atom is the
// preferred one.
std::vector<QString> Atoms(std::uint32_t window, const QString& property) {
  const QString text = Xprop(window, property);
  const auto equals = text.indexOf('=');
  if (equals < 0) return {};
  std::vector<QString> atoms;
  for (const QString& atom : text.mid(equals + 1).split(',', Qt::SkipEmptyParts))
    atoms.push_back(atom.trimmed());
  return atoms;
}

bool IsOverrideRedirect(std::uint32_t window) {
  return RunTool("xwininfo", {"-id", HexWindowId(window)})
      .text.contains("Override Redirect State: yes");
}

// --- workspaces ---

namespace {

// The numbers of a CARDINAL property as xprop shows them.
std::vector<std::uint32_t> Cardinals(const QStringList& window, const QString& property) {
  const QString text = RunTool("xprop", window + QStringList{"-notype", property}).text;
  const auto equals = text.indexOf('=');
  if (equals < 0) return {};
  std::vector<std::uint32_t> numbers;
  // Unsigned 32-bit parsing is needed for 4294967295, the value of a window on every workspace. A
  // part that is not a number becomes 0.
  for (const QString& number : text.mid(equals + 1).split(',', Qt::SkipEmptyParts))
    numbers.push_back(number.trimmed().toUInt());
  return numbers;
}

// Takes the first number alone. -1 stands for a missing property, as 0 is a valid workspace.
int RootCardinal(const QString& property) {
  const auto numbers = Cardinals({"-root"}, property);
  return numbers.empty() ? -1 : static_cast<int>(numbers.front());
}

}  // namespace

int CurrentWorkspace() { return RootCardinal("_NET_CURRENT_DESKTOP"); }

std::vector<QRect> WorkAreas() {
  const auto numbers = Cardinals({"-root"}, "_NET_WORKAREA");
  std::vector<QRect> areas;
  // Four numbers make one area: "0, 25, 1920, 1055" gives QRect(0, 25, 1920, 1055), and eight
  // numbers give two areas. An incomplete group at the end is left out.
  for (std::size_t i = 0; i + 3 < numbers.size(); i += 4) {
    areas.emplace_back(static_cast<int>(numbers[i]), static_cast<int>(numbers[i + 1]),
                       static_cast<int>(numbers[i + 2]), static_cast<int>(numbers[i + 3]));
  }
  return areas;
}

std::optional<std::uint32_t> WindowWorkspace(std::uint32_t window) {
  const auto numbers = Cardinals({"-id", HexWindowId(window)}, "_NET_WM_DESKTOP");
  if (numbers.empty()) return std::nullopt;
  return numbers.front();
}

// Both old values are read in the initialiser list, before the request below changes them.
ScopedWorkspaces::ScopedWorkspaces(int count)
    : savedCount_(RootCardinal("_NET_NUMBER_OF_DESKTOPS")), savedCurrent_(CurrentWorkspace()) {
  RunTool("wmctrl", {"-n", QString::number(count)});
  // wmctrl merely sends a request that the window manager may ignore, so the root property
  // decides. If it never shows the count, `ready_` stays false after the wait.
  ready_ = WaitFor([count] { return RootCardinal("_NET_NUMBER_OF_DESKTOPS") == count; });
}

ScopedWorkspaces::~ScopedWorkspaces() {
  // The constructor found no workspace count, so there is nothing to restore.
  if (savedCount_ < 1) return;
  SwitchTo(savedCurrent_);
  RunTool("wmctrl", {"-n", QString::number(savedCount_)});
  WaitFor([this] { return RootCardinal("_NET_NUMBER_OF_DESKTOPS") == savedCount_; });
}

// Goes by the root property, not by wmctrl's status. An index the window manager does not accept
// costs the full wait and then gives false.
bool ScopedWorkspaces::SwitchTo(int index) {
  RunTool("wmctrl", {"-s", QString::number(index)});
  return WaitFor([index] { return CurrentWorkspace() == index; });
}

// --- the environment ---

namespace {

// An empty string sets the variable to nothing, which differs from unsetting it.
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    qputenv(name.c_str(), QByteArray::fromStdString(*value));
  } else {
    qunsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) SetVariable(name, value);
}

void ScopedEnvironment::Set(const std::string& name, const std::optional<std::string>& value) {
  // Saves just the value from before the first change. With HOME at /a, setting /b and then /c
  // still restores /a.
  if (!saved_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    // The text is copied before SetVariable runs, since changing the environment may invalidate
    // the pointer from getenv. A null pointer is kept as no value, so the destructor unsets the
    // variable again.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  SetVariable(name, value);
}

bool TolvaneHome::Prepare() {
  QDir(home_.path()).mkpath("config/tolvane/desktop");
  QDir(home_.path()).mkpath("runtime");
  // A runtime directory must be open to its owner alone; Qt complains about other permissions on
  // XDG_RUNTIME_DIR.
  QFile::setPermissions(home_.path() + "/runtime",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile system(home_.path() + "/config/tolvane/desktop/System.ini");
  if (!system.open(QIODevice::WriteOnly)) return false;
  system.write("[mci]\nCDAudio=cdda\n");
  return true;
}

bool TolvaneHome::HasMediaSections() const {
  const auto holds = [this](const char* file, const QByteArray& section) {
    // Opened anew at each call, so polling sees what another process has written since. A missing
    // file counts as lacking the section.
    QFile ini(home_.path() + "/config/tolvane/desktop/" + file);
    return ini.open(QIODevice::ReadOnly) && ini.readAll().contains(section);
  };
  // The closing bracket keeps "[mci]" from matching "[mci extensions]". Prepare writes "[mci]"
  // itself, so on a fresh home the answer hangs on Win.ini.
  return holds("System.ini", "[mci]") && holds("Win.ini", "[mci extensions]");
}

// The parent directory must exist already, as opening a file creates none.
bool TolvaneHome::WriteFile(const QString& relative, const QByteArray& contents) const {
  QFile file(home_.path() + '/' + relative);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(contents) == contents.size();
}

void EndProcess(QProcess& process, int graceMilliseconds) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  // When the process ends within the grace period the last wait returns at once; after a kill it
  // waits until the process is gone.
  if (!process.waitForFinished(graceMilliseconds)) process.kill();
  process.waitForFinished();
}

// Starts from the current environment, so DISPLAY and the like reach the child.
QProcessEnvironment TolvaneHome::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home_.path());
  environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
  environment.insert("XDG_RUNTIME_DIR", home_.path() + "/runtime");
  environment.insert("XDG_CACHE_HOME", home_.path() + "/cache");
  environment.remove("windir");
  // A platform chosen for the tests would otherwise carry over to the child.
  environment.remove("QT_QPA_PLATFORM");
  return environment;
}

// Takes the values from Environment(), so a child process and this one see the same paths. The
// home must outlive their use, because QTemporaryDir removes the directory when destroyed.
void TolvaneHome::UseInThisProcess(ScopedEnvironment& environment) const {
  const QProcessEnvironment tolvane = Environment();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
    environment.Set(name, tolvane.value(name).toStdString());
  environment.Set("windir", std::nullopt);
}

// Compares the text of each link in /proc/self/fd, so `path` must be absolute and free of symbolic
// links. The result holds descriptor numbers as text, such as "7".
std::vector<std::string> DescriptorsOn(const std::string& path) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor that is closed during the walk gives an empty path instead
    // of an exception.
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path)
      found.push_back(entry.path().filename().string());
  }
  return found;
}

// --- another program on the desktop ---

namespace {

// xcb allocates replies with malloc and leaves them to the caller. A null reply is fine, as
// unique_ptr then calls no deleter.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

}  // namespace

std::vector<std::uint32_t> ViewableTopLevels() {
  std::vector<std::uint32_t> windows;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (xcb_connection_has_error(connection) == 0 && screen) {
    if (auto tree = Owned(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr))) {
      // Points into the reply, so `tree` has to stay alive throughout the loop.
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = Owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        // A window destroyed since the tree was read has no attributes and is skipped.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
          windows.push_back(children[i]);
      }
    }
  }
  xcb_disconnect(connection);
  return windows;
}

std::uint32_t InputFocus() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  auto focus =
      Owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  // X can also report 0 for no focus or 1 for focus that follows the pointer; neither is a window.
  // A failed request gives 0 too.
  const std::uint32_t window = focus ? focus->focus : std::uint32_t{XCB_WINDOW_NONE};
  xcb_disconnect(connection);
  return window;
}

std::optional<bool> ScreenSaverOn() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  std::optional<bool> on;
  if (xcb_connection_has_error(connection) == 0 && screen) {
    if (auto info = Owned(xcb_screensaver_query_info_reply(
            connection, xcb_screensaver_query_info(connection, screen->root), nullptr)))
      on = info->state == XCB_SCREENSAVER_STATE_ON;
  }
  xcb_disconnect(connection);
  return on;
}

void ResetScreenSaver() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
  // The reset has no reply and may still sit in xcb's buffer. Asking for a reply sends it and
  // waits until the server has handled it, before the connection closes.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name) {
  // The 0 has the server create an atom it does not know yet, so XCB_ATOM_NONE means that the
  // request failed.
  auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

OtherProgram::OtherProgram() : connection_(xcb_connect(nullptr, nullptr)) {
  // The screen lies in the connection's own setup data and is valid until the disconnect. It is
  // the first screen of the display.
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

OtherProgram::~OtherProgram() { xcb_disconnect(connection_); }

// To be checked before the methods that use `screen_`, which they dereference without a test.
bool OtherProgram::Connected() const {
  return xcb_connection_has_error(connection_) == 0 && screen_;
}

xcb_window_t OtherProgram::root() const { return screen_->root; }

xcb_atom_t OtherProgram::Atom(const std::string& name) { return InternAtom(connection_, name); }

xcb_window_t OtherProgram::CreateWindow(bool overrideRedirect) {
  const xcb_window_t window = xcb_generate_id(connection_);
  const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 100, 100, 300, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                    values);
  // The id is generated on the client's side; after the sync the window exists for other
  // connections too, such as those of the tools.
  Sync();
  return window;
}

xcb_window_t OtherProgram::CreateInnerWindow(xcb_window_t parent, const QRect& place,
                                             bool overrideRedirect) {
  const xcb_window_t window = xcb_generate_id(connection_);
  const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
  // The protocol has 16 bits for each number, and width and height must be at least 1. Depth comes
  // from `parent` but the visual from the root, so the two depths must agree. A refused request is
  // not reported: the returned id then names no window.
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent,
                    static_cast<std::int16_t>(place.x()), static_cast<std::int16_t>(place.y()),
                    static_cast<std::uint16_t>(place.width()),
                    static_cast<std::uint16_t>(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
  // Its sync covers the creation as well, since requests are handled in order.
  Map(window);
  return window;
}

xcb_window_t OtherProgram::CreateTitledWindow(const std::string& title) {
  const xcb_window_t window = CreateWindow();
  // Set while the window is unmapped, so the window manager finds the title when it first sees the
  // window.
  SetText(window, "WM_NAME", "STRING", title);
  return window;
}

void OtherProgram::Map(xcb_window_t window) {
  xcb_map_window(connection_, window);
  // For a window under the root that is not override-redirect, a window manager gets the map
  // request and acts on it later; the sync does not wait for that.
  Sync();
}

// The server destroys the inner windows along with it.
void OtherProgram::Destroy(xcb_window_t window) {
  xcb_destroy_window(connection_, window);
  Sync();
}

void OtherProgram::SetText(xcb_window_t window, const std::string& property,
                           const std::string& type, std::string_view bytes) {
  // With format 8 the length counts bytes, and no terminating zero is stored.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(property), Atom(type), 8,
                      bytes.size(), bytes.data());
  Sync();
}

void OtherProgram::SetProperty(xcb_window_t window, const std::string& property,
                               const std::string& type, const std::vector<std::uint32_t>& values) {
  // With format 32 the length counts values, not bytes. Atoms and window ids can be passed as they
  // are; an empty vector leaves the property present but empty.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(property), Atom(type), 32,
                      values.size(), values.data());
  Sync();
}

void OtherProgram::SetRootText(xcb_atom_t property, const std::optional<std::string>& text) {
  // An empty text is stored as a property of length zero, which RootText tells apart from a
  // deleted one.
  if (text) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, property,
                        XCB_ATOM_STRING, 8, text->size(), text->data());
  } else {
    xcb_delete_property(connection_, screen_->root, property);
  }
  Sync();
}

std::optional<std::string> OtherProgram::RootText(xcb_atom_t property) {
  auto reply = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, screen_->root, property, XCB_ATOM_STRING, 0, 1 << 20),
      nullptr));
  // No type means no such property. One of a type other than STRING comes back without data and
  // gives an empty string.
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     xcb_get_property_value_length(reply.get()));
}

void OtherProgram::OwnSelection(xcb_window_t window, const std::string& selection) {
  // The ownership ends when the window is destroyed or this connection closes, so both must last
  // as long as the test needs it.
  xcb_set_selection_owner(connection_, window, Atom(selection), XCB_CURRENT_TIME);
  Sync();
}

void OtherProgram::WarpPointer(int x, int y) {
  // No source window means the move has no condition, and the root as destination makes the
  // coordinates absolute.
  xcb_warp_pointer(connection_, XCB_WINDOW_NONE, screen_->root, 0, 0, 0, 0,
                   static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  Sync();
}

QRect OtherProgram::Geometry(xcb_window_t window) {
  auto geometry =
      Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  // The geometry reply places a window relative to its parent, which may be a window manager's
  // frame. Translating the corner 0,0 to the root gives the true place: at 4,24 inside a frame at
  // 100,100 it is 104,124.
  auto origin = Owned(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr));
  // A window that is gone gives an empty rectangle.
  if (!geometry || !origin) return {};
  return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

void OtherProgram::Sync() {
  // The server handles one connection's requests in order, so any reply proves the earlier ones
  // done. The focus itself is of no interest, and freeing a null reply does nothing.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace tolvane::desktop
