// SPDX-License-Identifier: GPL-3.0-or-later
// The time of FillTaskList over n titled top-level windows, beside, for the
// same windows in the same run, `wmctrl -l` and bare XCB walks: one that
// waits for each reply before it asks again, and pipelined ones that
// read the stacking list, send every title request, then collect every
// reply. Once for windows that set only _NET_WM_NAME, once for windows that
// set only WM_NAME (as xterm does).
#include <xcb/xcb.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "linux_shell.h"
#include "linux_system_queries.h"
#include "system_clock.h"
#include "tasks/task_toolbar.h"
#include "test_strip_host.h"
#include "x11_connection.h"
#include "x11_keyboard_state.h"
#include "x11_window_services.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto reply =
      Owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A program of its own: it owns the measured windows, and it walks them.
class Desktop {
 public:
  Desktop() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) {
      std::fprintf(stderr, "tasklist_bench: cannot open the display\n");
      std::exit(1);
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    netWmName_ = Atom(c_, "_NET_WM_NAME");
    utf8_ = Atom(c_, "UTF8_STRING");
    clientList_ = Atom(c_, "_NET_CLIENT_LIST");
    stacking_ = Atom(c_, "_NET_CLIENT_LIST_STACKING");
  }
  ~Desktop() { xcb_disconnect(c_); }

  // Mapped windows with one title property, _NET_WM_NAME or WM_NAME;
  // returns once the window manager lists every one of them in both its
  // lists (it fills _NET_CLIENT_LIST_STACKING first).
  void OpenWindows(int count, bool netWmName) {
    for (int i = 0; i < count; ++i) {
      const xcb_window_t window = xcb_generate_id(c_);
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root, 10 + i % 200, 10 + i % 150,
                        200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0,
                        nullptr);
      const std::string title = "Bench window " + std::to_string(windows_.size() + 1);
      xcb_change_property(
          c_, XCB_PROP_MODE_REPLACE, window, netWmName ? netWmName_ : xcb_atom_t{XCB_ATOM_WM_NAME},
          netWmName ? utf8_ : xcb_atom_t{XCB_ATOM_STRING}, 8, title.size(), title.data());
      xcb_map_window(c_, window);
      windows_.push_back(window);
    }
    xcb_flush(c_);
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (Listed(clientList_) < windows_.size() || Listed(stacking_) < windows_.size()) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "tasklist_bench: the window manager did not list every window\n");
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void CloseWindows() {
    for (const xcb_window_t window : windows_) xcb_destroy_window(c_, window);
    windows_.clear();
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  std::vector<xcb_window_t> Stacking() { return List(stacking_); }

  // Each title asked for only once the one before it has come: _NET_WM_NAME,
  // and WM_NAME when there is none.
  std::size_t WalkWaitingEachTime() {
    std::size_t titled = 0;
    for (const xcb_window_t window : Stacking()) {
      auto title = Owned(xcb_get_property_reply(c_, RequestNetWmName(window), nullptr));
      if (!HasText(title.get()))
        title = Owned(xcb_get_property_reply(c_, RequestWmName(window), nullptr));
      if (HasText(title.get())) ++titled;
    }
    return titled;
  }

  // Both title properties of every window asked for, then every answer
  // collected: what a walk takes that knows nothing of the windows.
  std::size_t WalkPipelined() {
    const std::vector<xcb_window_t> windows = Stacking();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows)
      cookies.emplace_back(RequestNetWmName(window), RequestWmName(window));
    std::size_t titled = 0;
    for (const auto& [netWmName, wmName] : cookies) {
      auto title = Owned(xcb_get_property_reply(c_, netWmName, nullptr));
      if (HasText(title.get())) {
        xcb_discard_reply(c_, wmName.sequence);
      } else {
        title = Owned(xcb_get_property_reply(c_, wmName, nullptr));
      }
      if (HasText(title.get())) ++titled;
    }
    return titled;
  }

  // Only the one title property each window has, asked for every window:
  // the floor, for a walk that knew beforehand which it is.
  std::size_t WalkPipelinedKnowingTheProperty(bool netWmName) {
    const std::vector<xcb_window_t> windows = Stacking();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows)
      cookies.push_back(netWmName ? RequestNetWmName(window) : RequestWmName(window));
    std::size_t titled = 0;
    for (const auto& cookie : cookies) {
      auto reply = Owned(xcb_get_property_reply(c_, cookie, nullptr));
      if (HasText(reply.get())) ++titled;
    }
    return titled;
  }

 private:
  static bool HasText(const xcb_get_property_reply_t* reply) {
    return reply && reply->format == 8 &&
           xcb_get_property_value_length(const_cast<xcb_get_property_reply_t*>(reply)) > 0;
  }
  xcb_get_property_cookie_t RequestNetWmName(xcb_window_t window) {
    return xcb_get_property(c_, 0, window, netWmName_, utf8_, 0, 1 << 16);
  }
  xcb_get_property_cookie_t RequestWmName(xcb_window_t window) {
    return xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
  }
  std::vector<xcb_window_t> List(xcb_atom_t list) {
    auto reply = Owned(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, screen_->root, list, XCB_ATOM_WINDOW, 0, 1 << 20), nullptr));
    if (!reply) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {ids, ids + xcb_get_property_value_length(reply.get()) / 4};
  }
  // How many of our windows the list holds.
  std::size_t Listed(xcb_atom_t list) {
    const std::vector<xcb_window_t> listed = List(list);
    const std::unordered_set<xcb_window_t> ids(listed.begin(), listed.end());
    return static_cast<std::size_t>(std::count_if(
        windows_.begin(), windows_.end(), [&ids](xcb_window_t w) { return ids.contains(w); }));
  }

  xcb_connection_t* c_;
  const xcb_screen_t* screen_ = nullptr;
  xcb_atom_t netWmName_ = XCB_ATOM_NONE;
  xcb_atom_t utf8_ = XCB_ATOM_NONE;
  xcb_atom_t clientList_ = XCB_ATOM_NONE;
  xcb_atom_t stacking_ = XCB_ATOM_NONE;
  std::vector<xcb_window_t> windows_;
};

struct Figures {
  std::vector<double> milliseconds;
  double Median() const {
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Min() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
  double Max() const { return *std::max_element(milliseconds.begin(), milliseconds.end()); }
};

double TimeMilliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Measurement {
  const char* name;
  std::function<std::size_t()> run;  // returns the number of titles it found
  Figures figures;
};

void Fail(const char* name, std::size_t found, std::size_t expected) {
  std::fprintf(stderr, "tasklist_bench: %s found %zu titles, not %zu\n", name, found, expected);
  std::exit(1);
}

std::vector<int> ParseCounts(const char* list) {
  std::vector<int> counts;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long count = std::strtol(p, &end, 10);
    if (end == p || count <= 0) return {};
    counts.push_back(static_cast<int>(count));
    p = *end == ',' ? end + 1 : end;
  }
  return counts;
}

int Run(int runs, const std::vector<int>& counts) {
  auto connection = X11Connection::Open();
  if (!connection) {
    std::fprintf(stderr, "tasklist_bench: cannot open the display\n");
    return 1;
  }
  X11WindowServices services(connection);
  LinuxShell shell(connection->DisplayName());
  class NoUserInterface final : public UserInterface {
   public:
    int MessageBox(const QString&, int, const QString&) override { return mb::AnswerNo; }
    QAction* PopupMenu(QMenu&) override { return nullptr; }
    void RunModal(QDialog&) override {}
  } ui;
  LinuxSystemQueries system(connection);
  X11KeyboardState keyboard(connection);
  SystemClock clock;
  // The task list's host, on a strip that is never mapped: not one of the
  // measured windows.
  TestStripHost host(services, system, keyboard, shell, ui, clock);
  TaskToolbar toolbar(host.MainForm(), host);
  Desktop desktop;

  std::printf("%-41s %5s  %s\n", "windows  measurement", "runs", "ms: median (min-max)");
  for (const int count : counts) {
    for (const bool netWmName : {true, false}) {
      const char* kind = netWmName ? "_NET_WM_NAME" : "WM_NAME";
      std::printf("%7d windows with only %s\n", count, kind);
      desktop.OpenWindows(count, netWmName);
      const std::size_t expected = desktop.Stacking().size();
      std::vector<Measurement> measurements = {
          {"FillTaskList",
           [&] {
             toolbar.FillTaskList();
             return static_cast<std::size_t>(toolbar.Task_List->count());
           },
           {}},
          {"wmctrl -l",
           [] {
             QProcess wmctrl;
             wmctrl.start("wmctrl", {"-l"});
             wmctrl.waitForFinished(60000);
             return static_cast<std::size_t>(wmctrl.readAllStandardOutput().count('\n'));
           },
           {}},
          {"XCB walk, waiting for each reply", [&] { return desktop.WalkWaitingEachTime(); }, {}},
          {"XCB walk, pipelined", [&] { return desktop.WalkPipelined(); }, {}},
          {"XCB walk, pipelined, one property",
           [&] { return desktop.WalkPipelinedKnowingTheProperty(netWmName); },
           {}},
      };
      // One warm-up round, then rounds in an order rotated each time, so
      // that drift in the machine's load falls on all alike.
      for (int round = -1; round < runs; ++round) {
        for (std::size_t k = 0; k < measurements.size(); ++k) {
          Measurement& m = measurements[(k + static_cast<std::size_t>(std::max(round, 0))) %
                                        measurements.size()];
          std::size_t found = 0;
          const double ms = TimeMilliseconds([&] { found = m.run(); });
          if (found != expected) Fail(m.name, found, expected);
          if (round >= 0) m.figures.milliseconds.push_back(ms);
        }
      }
      for (const Measurement& m : measurements) {
        std::printf("%7d  %-32s %5d  %8.2f (%.2f-%.2f)\n", count, m.name, runs, m.figures.Median(),
                    m.figures.Min(), m.figures.Max());
      }
      std::printf(
          "%7d  FillTaskList / pipelined walk: %.2f (goal <= 1.2), / one property: %.2f\n\n", count,
          measurements[0].figures.Median() / measurements[3].figures.Median(),
          measurements[0].figures.Median() / measurements[4].figures.Median());
      std::fflush(stdout);
      desktop.CloseWindows();
      // The window manager forgets them before the next windows are opened.
      while (!desktop.Stacking().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return 0;
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  int runs = 15;
  const char* windows = "100,1000";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--windows") == 0)
      windows = argv[i + 1];
  }
  const std::vector<int> counts = tolvane::ParseCounts(windows);
  if (runs <= 0 || counts.empty()) {
    std::fprintf(stderr, "usage: tasklist_bench [--runs N] [--windows N,N...]\n");
    return 2;
  }
  QApplication application(argc, argv);
  return tolvane::Run(runs, counts);
}
