// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the desktop tests share: running the desktop's own tools, reading
// windows through them, and waiting for the window manager, which acts in
// its own time.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::desktop {

// --- tools ---

// Whether there is an X display to test on; without one the cases skip.
bool HasDisplay();

struct Output {
  int status = -1;  // -1 when the tool crashed or hung
  QString text;     // standard output and error together
};

// Runs a tool in a UTF-8 locale: xprop shows titles as text only in one.
Output RunTool(const QString& program, const QStringList& arguments);

// Polls until `check` holds or the deadline passes, running the event loop
// meanwhile as the program does between events.
bool WaitFor(const std::function<bool()>& check, int milliseconds = 10000);

// Moves the pointer to a point of the screen and returns once it is there;
// false when it did not get there. (xdotool's `mousemove --sync` waits for
// the pointer to leave where it was, so alone it never returns when the
// pointer is already at the point.)
bool MovePointer(int x, int y);

// Moves the pointer to the point, then presses and releases the first button.
bool ClickAt(int x, int y);

// Activates the window, then types the text into it as key presses of a user.
bool TypeText(const QString& window, const QString& text);

// Activates the window, then presses the key (an X keysym name such as
// "Return" or "y") in it.
bool PressKey(const QString& window, const QString& key);

// --- windows as the tools show them ---

// A window id as the tools take it, e.g. "0x1a00003".
QString HexWindowId(std::uint32_t window);

// A property of a window as xprop prints it, e.g. "WM_NAME(STRING) = "x"".
QString Xprop(const QString& window, const QString& property);
QString Xprop(std::uint32_t window, const QString& property);

// A property's type and raw bytes as `xprop -f PROPERTY 8x` prints them,
// e.g. "WM_NAME(COMPOUND_TEXT) = 0x1b, 0x2d, 0x4c ..."; for a window without
// the property, xprop's "PROPERTY:  not found.".
QString XpropBytes(std::uint32_t window, const QString& property);

// The atoms of a window's _NET_WM_STATE, as xprop lists them.
std::set<QString> NetWmStates(std::uint32_t window);
bool HasNetWmState(std::uint32_t window, const QString& state);

// "Normal", "Iconic", or empty while the window manager does not manage it.
QString WmState(std::uint32_t window);

// The managed windows and their titles as `wmctrl -l` shows them.
std::map<std::uint32_t, QString> ManagedWindowTitles();

// A managed window of that title, if there is one.
std::optional<std::uint32_t> ManagedWindowTitled(const QString& title);

// The top-level client windows of a process, as the window manager lists them.
QStringList ClientWindows(qint64 pid);

// A client window of the process with exactly this title, if there is one.
std::optional<QString> WindowOfPidTitled(qint64 pid, const QString& title);

// The strip of that Tolvane process once it is up: its client window 28 pixels high.
std::optional<QString> StripWindowOf(qint64 pid);

struct Geometry {
  int x, y, width, height;
};

// The window's place on the screen, as xwininfo reports it.
std::optional<Geometry> WindowGeometry(const QString& window);

// A window's id as `xwininfo -int` prints it, in decimal; empty when there is no such window.
QString DecimalWindowId(std::uint32_t window);
// The root window's id as `xwininfo -int -root` prints it.
QString RootWindowDecimalId();

// A window inside another, as `xwininfo -children -int` lists it: its id as
// printed, and its place on the screen.
struct ChildWindow {
  QString decimalId;
  std::uint32_t id = 0;
  QRect geometry;
};
// The window's children, topmost first, as xwininfo lists them.
std::vector<ChildWindow> ChildWindows(std::uint32_t window);

// Whether the window and all its ancestors are mapped, as xwininfo reports it.
bool IsViewable(std::uint32_t window);

// The atoms of a property in their order, e.g. a window's _NET_WM_WINDOW_TYPE.
std::vector<QString> Atoms(std::uint32_t window, const QString& property);

// Whether the window bypasses the window manager, as xwininfo reports it.
bool IsOverrideRedirect(std::uint32_t window);

// The root's viewable children, the bottom of the stacking first: the frames
// of managed windows, and override-redirect windows themselves.
std::vector<std::uint32_t> ViewableTopLevels();

// The window that has the keyboard focus, as the X server has it.
std::uint32_t InputFocus();

// Whether the X server's screen saver is on, as MIT-SCREEN-SAVER's
// XScreenSaverQueryInfo reports it; nothing without the extension.
std::optional<bool> ScreenSaverOn();
// Turns the X server's screen saver off, as a key press would.
void ResetScreenSaver();

// --- workspaces ---

// The root's _NET_CURRENT_DESKTOP, -1 without one.
int CurrentWorkspace();

// The root's _NET_WORKAREA: the work area of each workspace, the first first.
std::vector<QRect> WorkAreas();

// A window's _NET_WM_DESKTOP (0xFFFFFFFF: every workspace), if it has one.
std::optional<std::uint32_t> WindowWorkspace(std::uint32_t window);

// Gives the window manager a number of workspaces for one test, and puts
// the number and the current workspace back afterwards.
class ScopedWorkspaces {
 public:
  explicit ScopedWorkspaces(int count);
  ~ScopedWorkspaces();
  ScopedWorkspaces(const ScopedWorkspaces&) = delete;
  ScopedWorkspaces& operator=(const ScopedWorkspaces&) = delete;

  // Whether the window manager has the workspaces asked for.
  bool Ready() const { return ready_; }
  // Switches workspaces (wmctrl -s) and returns once the window manager has.
  bool SwitchTo(int index);

 private:
  int savedCount_;
  int savedCurrent_;
  bool ready_ = false;
};

// --- the environment ---

// Sets environment variables for one test and puts them back afterwards;
// no value unsets the variable.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary HOME for one Tolvane process, with a settings directory, a
// runtime directory and a cache of its own.
class TolvaneHome {
 public:
  // Makes the directories and the desktop's System.ini; false when it cannot.
  bool Prepare();
  QString Path() const { return home_.path(); }
  // The test's environment pointed at this home, with nothing that would
  // send Tolvane elsewhere.
  QProcessEnvironment Environment() const;
  // The same for a Tolvane inside this process, for as long as `environment` lives.
  void UseInThisProcess(ScopedEnvironment& environment) const;
  // Whether the desktop's System.ini and Win.ini hold the media sections a
  // strip adds after its start.
  bool HasMediaSections() const;
  // Writes `contents` to `relative` (to the home), replacing what was there.
  bool WriteFile(const QString& relative, const QByteArray& contents) const;

 private:
  QTemporaryDir home_;
};

// Ends a program a test started: asked first, killed after `grace`.
void EndProcess(QProcess& process, int graceMilliseconds = 3000);

// The descriptors of this process open on `path`.
std::vector<std::string> DescriptorsOn(const std::string& path);

// --- another program on the desktop ---

xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name);

// Windows made on a connection of their own, as another program's would be.
// Each request returns once the server has handled it.
class OtherProgram {
 public:
  OtherProgram();
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool Connected() const;
  xcb_window_t root() const;
  xcb_atom_t Atom(const std::string& name);

  // An untitled window, left unmapped.
  xcb_window_t CreateWindow(bool overrideRedirect = false);
  // A mapped window at `place` inside `parent` (the root: a window of its own
  // there, which the window manager leaves alone when `overrideRedirect`).
  xcb_window_t CreateInnerWindow(xcb_window_t parent, const QRect& place,
                                 bool overrideRedirect = false);
  // An unmapped window with a Latin-1 WM_NAME.
  xcb_window_t CreateTitledWindow(const std::string& title);
  void Map(xcb_window_t window);
  void Destroy(xcb_window_t window);

  // An 8-bit property, such as a title.
  void SetText(xcb_window_t window, const std::string& property, const std::string& type,
               std::string_view bytes);
  // A 32-bit property, such as a state or a list of windows.
  void SetProperty(xcb_window_t window, const std::string& property, const std::string& type,
                   const std::vector<std::uint32_t>& values);
  // A STRING property of the root window; no text deletes it.
  void SetRootText(xcb_atom_t property, const std::optional<std::string>& text);
  std::optional<std::string> RootText(xcb_atom_t property);

  // Makes the window the owner of a selection, as a settings manager is.
  void OwnSelection(xcb_window_t window, const std::string& selection);

  void WarpPointer(int x, int y);
  // The window's top-left corner and size in root coordinates.
  QRect Geometry(xcb_window_t window);
  // Returns once the server has handled every request sent so far.
  void Sync();

 private:
  xcb_connection_t* connection_;
  const xcb_screen_t* screen_ = nullptr;
};

}  // namespace tolvane::desktop
