// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
struct _XDisplay;

namespace tolvane {

// Atoms that xcb-ewmh does not intern for us.
struct X11Atoms {
  xcb_atom_t wmState = XCB_ATOM_NONE;
  xcb_atom_t wmChangeState = XCB_ATOM_NONE;
  xcb_atom_t xkbRulesNames = XCB_ATOM_NONE;
  xcb_atom_t compoundText = XCB_ATOM_NONE;
};

// The screen as the X server reports it now.
struct ScreenResolution {
  int widthPixels = 0;
  int heightPixels = 0;
  int depth = 0;
  double dpiX = 96;
  double dpiY = 96;
};

// A text property as it travels: its type and its bytes (format 8).
struct TextProperty {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::string value;
};

// The program's own connection to the X display, apart from Qt's, so that
// requests on other programs' windows never disturb Qt's state. Its events
// are read in Qt's event loop; errors of requests on windows that have
// vanished are dropped there. A lost connection ends the program.
// Open it after the QCoreApplication exists.
//
// The connection is Xlib's, with XCB reading its events, so that other
// programs' texts go through Xlib's own text-property converters: those know
// every charset compound text carries, as the programs that wrote them do.
class X11Connection {
 public:
  using EventHandler = std::function<void(const xcb_generic_event_t&)>;

  // An empty name means $DISPLAY. Nothing when the display cannot be opened.
  static std::shared_ptr<X11Connection> Open(const std::string& displayName = {});

  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* Connection() const { return connection_; }
  xcb_ewmh_connection_t* Ewmh() { return &ewmh_; }
  const X11Atoms& Atoms() const { return atoms_; }
  int ScreenNumber() const { return screenNumber_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  xcb_window_t Root() const { return screen_->root; }
  // The display as named when opened, e.g. ":0.0".
  const std::string& DisplayName() const { return displayName_; }

  // Dots per inch from the Xft.dpi resource when the root window's resources
  // name one, else from the screen's size in millimetres, else 96.
  ScreenResolution ReadScreenResolution();

  // A 32-bit property as a list; nothing when it or the window is missing.
  // Any type is accepted when `type` is XCB_ATOM_ANY.
  std::optional<std::vector<std::uint32_t>> GetCardinals(xcb_window_t window, xcb_atom_t property,
                                                         xcb_atom_t type);
  // An 8-bit property as bytes; nothing when it or the window is missing.
  std::optional<std::string> GetBytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  // The interned atom of that name, XCB_ATOM_NONE when the server has none.
  xcb_atom_t FindAtom(const std::string& name);
  std::string AtomName(xcb_atom_t atom);

  // A text property's value in UTF-8 as Xlib reads it; nothing when Xlib
  // has no converter for the type. Texts of several elements keep their NULs.
  // Compound text decodes whole in any locale, "C" included.
  std::optional<std::string> TextPropertyToUtf8(xcb_atom_t type, std::string_view value);
  // UTF-8 text as Xlib's title setters write it: STRING when every character
  // is Latin-1, else COMPOUND_TEXT in the locale's charsets. What those lack
  // (in the "C" locale, anything beyond Latin-1) goes whole into compound
  // text's UTF-8 segment, which Xlib reads back in any locale.
  TextProperty Utf8ToTextProperty(std::string_view utf8);

  // Every event of the connection but errors goes to every handler.
  int AddEventHandler(EventHandler handler);
  void RemoveEventHandler(int handlerId);
  // Adds to the core events this connection selects on the window; what was
  // selected before stays until the window is destroyed.
  void SelectEvents(xcb_window_t window, std::uint32_t eventMask);
  // Hands the events that have come so far to the handlers, without waiting.
  void ReadPendingEvents() { ReadEvents(true); }

  void Flush();

 private:
  X11Connection(_XDisplay* display, std::string displayName);
  void ReadEvents(bool fromSocket);
  void Dispatch(const xcb_generic_event_t& event);
  void EndIfLost();

  _XDisplay* display_;
  xcb_connection_t* connection_;
  int screenNumber_;
  std::string displayName_;
  const xcb_screen_t* screen_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  X11Atoms atoms_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::pair<int, EventHandler>> handlers_;
  std::unordered_map<xcb_window_t, std::uint32_t> selectedEvents_;
  int nextHandlerId_ = 1;
  bool lost_ = false;
};

}  // namespace tolvane
