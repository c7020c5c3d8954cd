// SPDX-License-Identifier: GPL-3.0-or-later
// A program for the desktop tests to start: it appends its process id and
// argument vector to the file that $TOLVANE_RECORDING names, one line per
// run, the fields separated by tabs, and then maps a window titled
// "Recording <the name it was started by>" until it is asked to close.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

bool Record(int argc, char* argv[]) {
  const char* path = std::getenv("TOLVANE_RECORDING");
  if (!path) return false;
  std::string line = std::to_string(getpid());
  for (int i = 0; i < argc; ++i) line += '\t' + std::string(argv[i]);
  line += '\n';
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return false;
  // One write with O_APPEND: lines of programs started together do not mix.
  const bool written = write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(file);
  return written;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!Record(argc, argv)) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 3;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  const char* slash = std::strrchr(argv[0], '/');
  const std::string title = std::string("Recording ") + (slash ? slash + 1 : argv[0]);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"),
                      Atom(c, "UTF8_STRING"), 8, title.size(), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      title.size(), title.data());
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                      &deleteWindow);
  xcb_map_window(c, window);
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    const bool closing = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                         message->type == protocols && message->data.data32[0] == deleteWindow;
    std::free(event);
    if (closing) break;
  }
  xcb_disconnect(c);
  return 0;
}
