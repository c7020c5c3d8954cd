// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "x11_reply.h"

// Last: Xlib's macros (None, Bool, Status ...) would clash with the rest.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tolvane {

namespace {

// Walks the setup's screen list, which has no access by index. Gives nullptr when the display has
// no screen of that number; the constructor then stops early and Open gives up.
const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int screenNumber) {
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
    if (i == screenNumber) return screens.data;
  }
  return nullptr;
}

// Creates the atom when the server lacks it (the 0 argument), where FindAtom only looks. Waits for
// the server's reply; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
  auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Properties larger than this are not read whole; nothing we read comes near.
constexpr std::uint32_t kMaxPropertyLongs = 1 << 18;

// Takes the first usable value: "Xft.dpi:\t120" gives 120, while "Xft.dpiX: 120" is passed over
// because the next character after the name that is no blank must be the colon. A value that is no
// number, not finite, zero or negative is skipped and the search goes on with the next line.
std::optional<double> XftDpi(const std::string& resources) {
  std::istringstream lines(resources);
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kName = "Xft.dpi";
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kName.size(), kName) != 0) continue;
    const auto colon = line.find_first_not_of(" \t", start + kName.size());
    if (colon == std::string::npos || line[colon] != ':') continue;
    const char* value = line.c_str() + colon + 1;
    char* end = nullptr;
    const double dpi = std::strtod(value, &end);
    if (end != value && std::isfinite(dpi) && dpi > 0) return dpi;
  }
  return std::nullopt;
}

// Compound text's segment for UTF-8, which Xlib reads in every locale.
std::string Utf8Segment(std::string_view utf8) { return "\x1b%G" + std::string(utf8) + "\x1b%@"; }

}  // namespace

std::shared_ptr<X11Connection> X11Connection::Open(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) return nullptr;
  // Events stay XCB's, read in Qt's event loop as for any XCB connection.
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  // Kept for DisplayName and the message about a lost connection; an empty argument is replaced by
  // what $DISPLAY holds.
  std::string name = displayName;
  if (name.empty()) {
    const char* fromEnvironment = std::getenv("DISPLAY");
    name = fromEnvironment ? fromEnvironment : "";
  }
  // The constructor is private, so make_shared cannot reach it. From here on the object owns the
  // display: returning nullptr below closes it through the destructor.
  std::shared_ptr<X11Connection> result(new X11Connection(display, std::move(name)));
  if (!result->screen_ || xcb_connection_has_error(result->connection_)) return nullptr;
  return result;
}

// The initialisers run in the order the members are declared: screen_ needs connection_ and
// screenNumber_, so it has to stay declared after them.
X11Connection::X11Connection(Display* display, std::string displayName)
    : display_(display),
      connection_(XGetXCBConnection(display)),
      screenNumber_(DefaultScreen(display)),
      displayName_(std::move(displayName)),
      screen_(ScreenOf(connection_, screenNumber_)) {
  // A null screen_ also tells the destructor that ewmh_ was never set up and must not be wiped.
  if (!screen_) return;
  xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr);
  atoms_.wmState = Intern(connection_, "WM_STATE");
  atoms_.wmChangeState = Intern(connection_, "WM_CHANGE_STATE");
  atoms_.xkbRulesNames = Intern(connection_, "_XKB_RULES_NAMES");
  // Interned through Xlib, whose cache then serves its converters: they
  // never wait for the server.
  atoms_.compoundText = static_cast<xcb_atom_t>(XInternAtom(display_, "COMPOUND_TEXT", False));
  XInternAtom(display_, "UTF8_STRING", False);

  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  // The notifier is the context object of both connections, so destroying it disconnects both
  // lambdas, which hold a bare `this`. The dispatcher does not belong to this object and could
  // otherwise still call the second one.
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { ReadEvents(true); });
  // Replies read events off the socket into xcb's queue without waking the
  // notifier, so the queue is also drained whenever the loop goes idle.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                     [this] { ReadEvents(false); });
  }
}

X11Connection::~X11Connection() {
  // First, so that no event is read while the rest is taken down.
  notifier_.reset();
  if (screen_) xcb_ewmh_connection_wipe(&ewmh_);
  if (!xcb_connection_has_error(connection_)) {
    XCloseDisplay(display_);
    return;
  }
  // Closing syncs with the server, and Xlib ends the process when it finds
  // the connection gone: the loss has been reported already.
  const auto goOn = [](Display*, void*) {};
  XSetIOErrorExitHandler(display_, goOn, nullptr);
  // This handler serves every Xlib display of the process, unlike the exit handler above, which is
  // set for this display alone. It is therefore silenced just for the close and then put back.
  const XIOErrorHandler reportLoss = XSetIOErrorHandler([](Display*) { return 0; });
  XCloseDisplay(display_);
  XSetIOErrorHandler(reportLoss);
}

// Called with true when the socket has data or a caller wants what has come so far, and with false
// before the loop sleeps, when the queue alone is drained.
void X11Connection::ReadEvents(bool fromSocket) {
  if (lost_) return;
  while (true) {
    auto event = Owned(fromSocket ? xcb_poll_for_event(connection_)
                                  : xcb_poll_for_queued_event(connection_));
    if (!event) break;
    // Only the first poll of a call may read the socket. Later turns drain the queue, including
    // events put there while a handler waited for a reply.
    fromSocket = false;
    // Errors are answers to requests on windows that went away meanwhile.
    if (event->response_type == 0) continue;
    // The top bit marks an event sent by another client; 0x91 and 0x11 both count as
    // DestroyNotify. Forgetting the mask before the handlers run lets a later window with the same
    // id start from an empty one.
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
      selectedEvents_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
    Dispatch(*event);
  }
  // A broken connection also makes the poll return nothing, so the end of the loop is where a loss
  // shows.
  EndIfLost();
}

void X11Connection::Dispatch(const xcb_generic_event_t& event) {
  // A copy, so that a handler may add or remove handlers.
  const auto handlers = handlers_;
  for (const auto& [id, handler] : handlers) handler(event);
}

void X11Connection::EndIfLost() {
  if (lost_ || !xcb_connection_has_error(connection_)) return;
  lost_ = true;
  // A closed socket stays readable, so the notifier would fire again without end. Together with
  // lost_ this reports the loss once; exit only asks the event loop to finish, and control returns
  // here.
  notifier_->setEnabled(false);
  std::fprintf(stderr, "tolvane: lost the connection to the X display %s\n", displayName_.c_str());
  QCoreApplication::exit(1);
}

// A property that exists but is empty gives an empty list, not nothing. So does a format 32
// property of another type than asked for, since the server then answers with the real type and no
// value.
std::optional<std::vector<std::uint32_t>> X11Connection::GetCardinals(xcb_window_t window,
                                                                      xcb_atom_t property,
                                                                      xcb_atom_t type) {
  auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, kMaxPropertyLongs),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes make 3 values.
  return std::vector<std::uint32_t>(values,
                                    values + xcb_get_property_value_length(reply.get()) / 4);
}

// The read limit counts 32-bit units for byte properties too: 262144 units are 1048576 bytes, and
// anything beyond is cut off.
std::optional<std::string> X11Connection::GetBytes(xcb_window_t window, xcb_atom_t property,
                                                   xcb_atom_t type) {
  auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, kMaxPropertyLongs),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(bytes, xcb_get_property_value_length(reply.get()));
}

ScreenResolution X11Connection::ReadScreenResolution() {
  ScreenResolution resolution;
  resolution.widthPixels = screen_->width_in_pixels;
  resolution.heightPixels = screen_->height_in_pixels;
  resolution.depth = screen_->root_depth;
  // The root's geometry follows size changes made after we connected.
  if (auto geometry = Owned(
          xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, Root()), nullptr))) {
    resolution.widthPixels = geometry->width;
    resolution.heightPixels = geometry->height;
  }
  const auto resources = GetBytes(Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
  // When neither source below yields a figure, the structure's default of 96 stands.
  if (const auto dpi = resources ? XftDpi(*resources) : std::nullopt) {
    resolution.dpiX = resolution.dpiY = *dpi;
  } else if (screen_->width_in_millimeters > 0 && screen_->height_in_millimeters > 0) {
    // Uses the pixels from connection time, not the fresh geometry, because the millimetres date
    // from then too. 1920 pixels over 508 mm give 25.4 * 1920 / 508 = 96.
    resolution.dpiX = 25.4 * screen_->width_in_pixels / screen_->width_in_millimeters;
    resolution.dpiY = 25.4 * screen_->height_in_pixels / screen_->height_in_millimeters;
  }
  return resolution;
}

// The 1 asks for existing atoms only, so a lookup never adds a name to the server.
xcb_atom_t X11Connection::FindAtom(const std::string& name) {
  auto reply = Owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 1, name.size(), name.c_str()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string X11Connection::AtomName(xcb_atom_t atom) {
  auto reply =
      Owned(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (!reply) return {};
  // The name in the reply has no terminating NUL, so its length must be passed.
  return std::string(xcb_get_atom_name_name(reply.get()),
                     xcb_get_atom_name_name_length(reply.get()));
}

std::optional<std::string> X11Connection::TextPropertyToUtf8(xcb_atom_t type,
                                                             std::string_view value) {
  if (value.empty()) return std::string();
  // Xlib would end the process on a connection that has gone.
  if (xcb_connection_has_error(connection_)) return std::nullopt;
  // Xlib's structure wants a pointer to writable bytes, hence the copy.
  std::string bytes(value);
  XTextProperty property{reinterpret_cast<unsigned char*>(bytes.data()), type, 8, bytes.size()};
  char** list = nullptr;
  int count = 0;
  // Negative results are errors. A positive one counts characters that could not be converted, and
  // the text is still used.
  if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) < 0) return std::nullopt;
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Puts back the NULs between elements, the form that Utf8ToTextProperty splits again.
    if (i > 0) text += '\0';
    text += list[i];
  }
  if (list) XFreeStringList(list);
  return text;
}

TextProperty X11Connection::Utf8ToTextProperty(std::string_view utf8) {
  // Xlib takes a list of C strings: NULs part its elements.
  std::vector<std::string> elements;
  // "a\0b" gives "a" and "b"; the part after the last NUL is added below the loop, so empty text
  // still yields one empty element.
  std::size_t start = 0;
  for (std::size_t end; (end = utf8.find('\0', start)) != std::string_view::npos; start = end + 1)
    elements.emplace_back(utf8.substr(start, end - start));
  elements.emplace_back(utf8.substr(start));
  std::vector<char*> list;
  // The pointers are taken once all elements are in place; growing the vector would move the
  // strings and leave earlier pointers dangling.
  for (std::string& element : elements) list.push_back(element.data());
  XTextProperty property{};
  const int unconverted =
      xcb_connection_has_error(connection_)
          ? XLocaleNotSupported
          : Xutf8TextListToTextProperty(display_, list.data(), static_cast<int>(list.size()),
                                        XStdICCTextStyle, &property);
  TextProperty result;
  // A positive result means some characters were replaced, so only an exact Success is used;
  // everything else goes on to the fallbacks below.
  if (unconverted == Success) {
    result.type = static_cast<xcb_atom_t>(property.encoding);
    result.value.assign(reinterpret_cast<const char*>(property.value), property.nitems);
  }
  // Xlib may have allocated a value even for a partial conversion, so it is freed before either
  // way out.
  if (property.value) XFree(property.value);
  if (unconverted == Success) return result;
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // Such characters take one byte each in STRING: U+00E9 is C3 A9 in UTF-8 and E9 here. A single
  // character above 0xFF sends the whole text to the UTF-8 segment.
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
    return {XCB_ATOM_STRING, text.toLatin1().toStdString()};
  return {atoms_.compoundText, Utf8Segment(utf8)};
}

int X11Connection::AddEventHandler(EventHandler handler) {
  // Ids start at 1, which leaves 0 free to mean "no handler", as X11KeyboardState's destructor
  // reads it.
  const int id = nextHandlerId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void X11Connection::RemoveEventHandler(int handlerId) {
  std::erase_if(handlers_, [handlerId](const auto& entry) { return entry.first == handlerId; });
}

void X11Connection::SelectEvents(xcb_window_t window, std::uint32_t eventMask) {
  // Sent every time: the window may be a new one that took the id of a
  // destroyed one whose destruction we never saw.
  std::uint32_t& selected = selectedEvents_[window];
  // The request replaces the connection's whole mask on the window, so the union is sent: 0x1
  // followed by 0x4 sends 0x5.
  selected |= eventMask;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &selected);
}

// Requests without a reply, such as the one in SelectEvents, may stay in the output buffer until
// this is called or something waits for a reply.
void X11Connection::Flush() { xcb_flush(connection_); }

}  // namespace tolvane
