// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program, reports how long it took until its first top-level window
// was managed by the window manager and viewable, then samples the memory of
// the program's whole process tree a fixed time after the start and ends it.
//
// Output on stdout, one "key value" pair a line:
//   map_ns      nanoseconds from just before posix_spawn to the window being viewable
//   window      the window id (hex)
//   matched_by  pid (its _NET_WM_PID lies in the started process tree) or sole-client
//   sample_ms   when the memory was read, in milliseconds after the start
//   processes   processes in the tree at that time
//   rss_kb      Rss summed over the tree (from /proc/PID/smaps_rollup)
//   pss_kb      Pss summed over the tree
//   owner_pid   the process that owns the window (the started one for sole-client)
//   owner_rss_kb, owner_pss_kb   the same for that process alone
// Exit status: 0 on success, 1 on a usage or X error, 2 when no window was
// mapped in time, 3 when the program's whole tree ended before mapping one.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Options {
  milliseconds sampleAfter{5000};
  milliseconds mapTimeout{15000};
  std::string childOutput{"/dev/null"};
  std::vector<std::string> command;
};

constexpr std::string_view kUsage =
    "usage: mapwatch [--sample-after-ms N] [--map-timeout-ms N] [--output FILE] -- PROGRAM "
    "[ARG...]\n";

std::optional<long> ParseNumber(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  int index = 1;
  for (; index < argc; ++index) {
    const std::string_view arg = argv[index];
    if (arg == "--") {
      ++index;
      break;
    }
    if (index + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++index];
    if (arg == "--output") {
      options.childOutput = value;
      continue;
    }
    const auto number = ParseNumber(value);
    if (!number) return std::nullopt;
    if (arg == "--sample-after-ms")
      options.sampleAfter = milliseconds{*number};
    else if (arg == "--map-timeout-ms")
      options.mapTimeout = milliseconds{*number};
    else
      return std::nullopt;
  }
  for (; index < argc; ++index) options.command.emplace_back(argv[index]);
  if (options.command.empty()) return std::nullopt;
  return options;
}

// --- the process tree -------------------------------------------------------

std::optional<pid_t> ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name in parentheses may itself hold spaces and parentheses.
  const auto nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 4 >= line.size()) return std::nullopt;
  const std::string_view rest = std::string_view(line).substr(nameEnd + 4);  // past ") S "
  const auto parent = ParseNumber(rest.substr(0, rest.find(' ')));
  if (!parent) return std::nullopt;
  return static_cast<pid_t>(*parent);
}

std::map<pid_t, pid_t> ParentsOfAllProcesses() {
  std::map<pid_t, pid_t> parents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto pid = ParseNumber(entry.path().filename().string());
    if (!pid) continue;
    if (const auto parent = ParentOf(static_cast<pid_t>(*pid)))  // gone if the process just ended
      parents[static_cast<pid_t>(*pid)] = *parent;
  }
  return parents;
}

// mapwatch is a child subreaper, so a program that forks and lets its parent
// exit stays below us: our descendants are exactly the program's process tree.
std::vector<pid_t> DescendantsOf(pid_t root) {
  const auto parents = ParentsOfAllProcesses();
  std::vector<pid_t> found;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t current = frontier.back();
    frontier.pop_back();
    for (const auto& [pid, parent] : parents) {
      if (parent == current) {
        found.push_back(pid);
        frontier.push_back(pid);
      }
    }
  }
  return found;
}

bool IsDescendant(pid_t pid, pid_t ancestor) {
  for (std::optional<pid_t> current = ParentOf(pid); current && *current > 0;
       current = ParentOf(*current)) {
    if (*current == ancestor) return true;
  }
  return false;
}

// Reaps what has ended; false once no child is left, which for a subreaper
// means the whole tree is gone.
bool ReapFinishedChildren() {
  for (;;) {
    const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
    if (reaped == 0) return true;
    if (reaped < 0) return errno != ECHILD;
  }
}

struct Memory {
  long rssKb = 0;
  long pssKb = 0;
  int processes = 0;
};

Memory MemoryOf(const std::vector<pid_t>& tree) {
  Memory total;
  for (const pid_t pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    bool counted = false;
    for (std::string line; std::getline(rollup, line);) {
      const std::string_view view = line;
      long* field = view.starts_with("Rss:")   ? &total.rssKb
                    : view.starts_with("Pss:") ? &total.pssKb
                                               : nullptr;
      if (!field) continue;
      const auto digits = view.find_first_of("0123456789");
      if (digits == std::string_view::npos) continue;
      const auto unit = view.find(' ', digits);
      if (const auto kb = ParseNumber(view.substr(digits, unit - digits))) {
        *field += *kb;
        counted = true;
      }
    }
    if (counted)  // zombies have no mappings and are not counted
      ++total.processes;
  }
  return total;
}

// Ends the tree politely, then by force; every wait is bounded.
void EndTree(pid_t self) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const pid_t pid : DescendantsOf(self)) kill(pid, signal);
    const auto deadline = Clock::now() + milliseconds{2000};
    while (Clock::now() < deadline) {
      if (!ReapFinishedChildren()) return;
      std::this_thread::sleep_for(milliseconds{10});
    }
  }
}

// --- the X side -------------------------------------------------------------

struct XConnection {
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> connection;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t clientList = XCB_NONE;
  xcb_atom_t wmPid = XCB_NONE;
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  const auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : XCB_NONE;
}

std::optional<XConnection> ConnectToDisplay() {
  XConnection x;
  int screenNumber = 0;
  x.connection.reset(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(x.connection.get())) return std::nullopt;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(x.connection.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return std::nullopt;
  x.root = screens.data->root;
  x.clientList = InternAtom(x.connection.get(), "_NET_CLIENT_LIST");
  x.wmPid = InternAtom(x.connection.get(), "_NET_WM_PID");
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x.connection.get(), x.root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x.connection.get());
  return x;
}

std::vector<uint32_t> Cardinals(const XConnection& x, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type, uint32_t maxItems) {
  const auto reply = Owned(xcb_get_property_reply(
      x.connection.get(),
      xcb_get_property(x.connection.get(), 0, window, property, type, 0, maxItems), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<xcb_window_t> ManagedClients(const XConnection& x) {
  return Cardinals(x, x.root, x.clientList, XCB_ATOM_WINDOW, 4096);
}

std::optional<pid_t> OwnerPid(const XConnection& x, xcb_window_t window) {
  const auto values = Cardinals(x, window, x.wmPid, XCB_ATOM_CARDINAL, 1);
  if (values.empty()) return std::nullopt;
  return static_cast<pid_t>(values.front());
}

bool IsViewable(const XConnection& x, xcb_window_t window) {
  const auto reply = Owned(xcb_get_window_attributes_reply(
      x.connection.get(), xcb_get_window_attributes(x.connection.get(), window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Follows the window manager's client list and picks the started program's
// first viewable window among the clients that were not there before.
class MapWatcher {
 public:
  MapWatcher(const XConnection& x, pid_t self)
      : x_(x), self_(self), known_(ToSet(ManagedClients(x))) {}

  struct Match {
    xcb_window_t window;
    std::optional<pid_t> owner;
    std::string_view matchedBy;
  };

  // Looks again after an event or a poll interval.
  std::optional<Match> Check() {
    for (const xcb_window_t window : ManagedClients(x_)) {
      if (known_.insert(window).second) {
        newClients_.push_back(window);
        // A window can be listed before it is viewable; its own
        // MapNotify then wakes us.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_.connection.get(), window, XCB_CW_EVENT_MASK, &mask);
      }
    }
    waitingForMap_ = false;
    for (const xcb_window_t window : newClients_) {
      const auto pid = OwnerPid(x_, window);
      std::string_view matchedBy;
      if (pid && IsDescendant(*pid, self_))
        matchedBy = "pid";
      else if (!pid && newClients_.size() == 1)
        matchedBy = "sole-client";  // for programs that do not set _NET_WM_PID
      else
        continue;
      if (IsViewable(x_, window)) return Match{window, pid, matchedBy};
      waitingForMap_ = true;
    }
    return std::nullopt;
  }

  // True while one of the program's windows is listed but not yet viewable.
  bool WaitingForMap() const { return waitingForMap_; }

 private:
  static std::set<xcb_window_t> ToSet(const std::vector<xcb_window_t>& windows) {
    return {windows.begin(), windows.end()};
  }

  const XConnection& x_;
  pid_t self_;
  std::set<xcb_window_t> known_;
  std::vector<xcb_window_t> newClients_;
  bool waitingForMap_ = false;
};

// Drains pending events; true when one of them may change what Check() sees.
bool DrainEvents(xcb_connection_t* connection) {
  bool relevant = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    const auto type = event->response_type & 0x7f;
    relevant = relevant || type == XCB_PROPERTY_NOTIFY || type == XCB_MAP_NOTIFY;
    std::free(event);
  }
  return relevant;
}

std::optional<pid_t> Spawn(const Options& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.childOutput.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  for (const auto& arg : options.command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "mapwatch: cannot start %s: %s\n", argv.front(), std::strerror(error));
    return std::nullopt;
  }
  return pid;
}

long long NanosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

int Run(const Options& options) {
  auto x = ConnectToDisplay();
  if (!x) {
    std::fputs("mapwatch: cannot open the display\n", stderr);
    return 1;
  }
  const pid_t self = getpid();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  MapWatcher watcher(*x, self);
  xcb_connection_t* connection = x->connection.get();
  const int xFd = xcb_get_file_descriptor(connection);

  const auto start = Clock::now();
  const auto started = Spawn(options);
  if (!started) return 1;

  const auto mapDeadline = start + options.mapTimeout;
  std::optional<MapWatcher::Match> match;
  bool lookAgain = true;
  int status = 2;
  while (Clock::now() < mapDeadline) {
    lookAgain = DrainEvents(connection) || lookAgain || watcher.WaitingForMap();
    if (lookAgain) {
      match = watcher.Check();
      if (match) {
        std::printf("map_ns %lld\nwindow 0x%x\nmatched_by %.*s\n", NanosecondsSince(start),
                    match->window, static_cast<int>(match->matchedBy.size()),
                    match->matchedBy.data());
        status = 0;
        break;
      }
      lookAgain = false;
    }
    if (xcb_connection_has_error(connection)) {
      std::fputs("mapwatch: lost the display\n", stderr);
      status = 1;
      break;
    }
    if (!ReapFinishedChildren()) {
      std::fputs("mapwatch: the program ended without mapping a window\n", stderr);
      status = 3;
      break;
    }
    // The client's own map and its frame's wake us, but not a map of any
    // window the manager may put between them, so a listed window that is
    // not viewable yet is polled closely.
    const auto wait = watcher.WaitingForMap() ? milliseconds{1} : milliseconds{50};
    pollfd readable{xFd, POLLIN, 0};
    poll(&readable, 1, static_cast<int>(wait.count()));
  }

  if (match) {
    std::this_thread::sleep_until(start + options.sampleAfter);
    DrainEvents(connection);
    const Memory tree = MemoryOf(DescendantsOf(self));
    const pid_t owner = match->owner.value_or(*started);
    const Memory ownMemory = MemoryOf({owner});
    const auto sampledAt = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    std::printf(
        "sample_ms %lld\nprocesses %d\nrss_kb %ld\npss_kb %ld\n"
        "owner_pid %d\nowner_rss_kb %ld\nowner_pss_kb %ld\n",
        static_cast<long long>(sampledAt), tree.processes, tree.rssKb, tree.pssKb,
        static_cast<int>(owner), ownMemory.rssKb, ownMemory.pssKb);
  } else if (status == 2) {
    std::fprintf(stderr, "mapwatch: no window mapped within %lld ms\n",
                 static_cast<long long>(options.mapTimeout.count()));
  }
  std::fflush(stdout);
  EndTree(self);
  return status;
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  const auto options = tolvane::ParseOptions(argc, argv);
  if (!options) {
    std::fputs(tolvane::kUsage.data(), stderr);
    return 1;
  }
  return tolvane::Run(*options);
}
