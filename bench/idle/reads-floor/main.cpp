// SPDX-License-Identifier: GPL-3.0-or-later
// tick-floor plus the readings Tolvane's free-resource figures need at the
// least, as Tolvane asks for them at rest: sysinfo(2) on every tick; once a
// second /proc/meminfo and the X-Resource sample (the client list and each
// client's pixmap bytes, asked on a connection of its own and collected a
// second later); /proc/pressure/memory every two seconds and /proc/loadavg
// when the task count moves. Nothing is parsed or shown: what is left is the
// cost of asking the kernel and the X server.
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <xcb/res.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class ServerSample {
 public:
  ServerSample() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~ServerSample() { xcb_disconnect(connection_); }
  ServerSample(const ServerSample&) = delete;
  ServerSample& operator=(const ServerSample&) = delete;

  void Collect() {
    if (!asked_ || xcb_connection_has_error(connection_)) return;
    xcb_res_query_clients_reply_t* clients =
        xcb_res_query_clients_reply(connection_, clientsAsked_, nullptr);
    for (const auto cookie : pixmapsAsked_)
      std::free(xcb_res_query_client_pixmap_bytes_reply(connection_, cookie, nullptr));
    bases_.clear();
    if (!clients) return;
    const xcb_res_client_t* client = xcb_res_query_clients_clients(clients);
    for (int i = 0; i < xcb_res_query_clients_clients_length(clients); ++i)
      bases_.push_back(client[i].resource_base);
    std::free(clients);
  }

  void Ask() {
    if (xcb_connection_has_error(connection_)) return;
    clientsAsked_ = xcb_res_query_clients(connection_);
    pixmapsAsked_.clear();
    for (const std::uint32_t base : bases_)
      pixmapsAsked_.push_back(xcb_res_query_client_pixmap_bytes(connection_, base));
    xcb_flush(connection_);
    asked_ = true;
  }

 private:
  xcb_connection_t* connection_;
  bool asked_ = false;
  xcb_res_query_clients_cookie_t clientsAsked_{};
  std::vector<xcb_res_query_client_pixmap_bytes_cookie_t> pixmapsAsked_;
  std::vector<std::uint32_t> bases_;
};

void ReadFromStart(int descriptor) {
  std::array<char, 4096> text;
  [[maybe_unused]] const ssize_t length = pread(descriptor, text.data(), text.size(), 0);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint);
  strip.setWindowTitle(QStringLiteral("reads-floor"));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  strip.setGeometry(0, screen.height() - 28, screen.width(), 28);
  strip.show();

  const int meminfo = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  const int pressure = open("/proc/pressure/memory", O_RDONLY | O_CLOEXEC);
  const int loadavg = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  ServerSample server;
  unsigned long tasks = 0;
  int ticks = 0;
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    struct sysinfo info {};
    if (sysinfo(&info) == 0 && info.procs != tasks) {
      tasks = info.procs;
      ReadFromStart(loadavg);
    }
    if (++ticks % 10 != 0) return;
    server.Collect();
    server.Ask();
    if (ticks % 20 == 0) ReadFromStart(pressure);
    ReadFromStart(meminfo);
  });
  tick.start();
  return QApplication::exec();
}
