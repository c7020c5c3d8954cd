// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_queries.h"
#include "platform/x11/x11_connection.h"

namespace tolvane {

// What sysinfo(2) tells of memory and tasks, in its own units.
struct MemoryState {
  unsigned long totalram = 0, freeram = 0, sharedram = 0, bufferram = 0;
  unsigned long totalswap = 0, freeswap = 0;
  unsigned long procs = 0;
};

// Whether the figures of /proc may have moved since they were read with
// `atReading`: a task begun or ended, a total changed, or free, shared or
// buffer memory or free swap moved by a thousandth of its total or more. A
// thousandth is a tenth of a shown percent: drifts below it show at the
// next once-a-second reading.
bool MayHaveMovedSince(const MemoryState& atReading, const MemoryState& now);

// Facts of this Linux machine and its X display.
//
// GetVersion: the low word is the X protocol version, major (11) in its low
// byte and minor (0) in its high byte; the high word is the kernel's release
// from uname, major in its low byte and minor in its high byte. Each part
// saturates at 255. Linux 6.1 on X11 gives 0x0106000B.
//
// GetScreenMetrics: twips per pixel = round(1440 / dpi), at least 1, with the
// dpi of X11Connection::ReadScreenResolution.
//
// GetProgramDirectory: $XDG_CONFIG_HOME/tolvane, made when missing.
//
// GetWindowsDirectory: the desktop directory; the first call makes it and
// writes System.ini and Win.ini there from this machine's facts where they
// are missing.
//
// GetFreeSystemResources, in whole percent rounded down (see FreeResourcesFrom):
//   system  the memory programs can still get, physical and swap:
//           (MemAvailable + SwapFree) / (MemTotal + SwapTotal) of /proc/meminfo
//   GDI     the physical memory still available, where pixmaps and shared
//           images live: MemAvailable / MemTotal
//   USER    the kernel's task table: the share of task slots (every thread
//           takes one) not in use, with the number of tasks from /proc/loadavg
//           and the slots as the smaller of kernel.threads-max and
//           kernel.pid_max, read once at the first query
// MemAvailable counts the page cache and slab the kernel can reclaim, so a
// healthy machine whose free memory is filled with cache reads high; MemFree
// would read low there. The two /proc files stay open and are read again from
// their start, but only when sysinfo(2), which costs the kernel a fraction of
// making /proc/meminfo, shows that a figure may have moved (see
// MayHaveMovedSince), and at least once a second. The three figures of
// one tick come from one reading (readings less than 50 ms apart are shared).
// A figure that cannot be read keeps its last value, 100 before the first, so
// a failed read never ends the program.
class LinuxSystemQueries final : public SystemQueries {
 public:
  explicit LinuxSystemQueries(std::shared_ptr<X11Connection> connection);
  ~LinuxSystemQueries() override;
  LinuxSystemQueries(const LinuxSystemQueries&) = delete;
  LinuxSystemQueries& operator=(const LinuxSystemQueries&) = delete;

  std::uint32_t GetVersion() override;
  std::string GetWindowsDirectory() override;
  std::string GetProgramDirectory() override;
  ScreenMetrics GetScreenMetrics() override;
  std::int16_t GetFreeSystemResources(int which) override;

 private:
  void SampleResources(std::chrono::steady_clock::time_point now);

  std::shared_ptr<X11Connection> connection_;
  std::optional<std::string> desktopDirectory_;

  bool resourceFilesOpened_ = false;
  int meminfo_ = -1;
  int loadavg_ = -1;
  std::optional<std::uint64_t> taskSlots_;
  std::optional<std::chrono::steady_clock::time_point> sampledAt_;
  std::optional<std::chrono::steady_clock::time_point> filesReadAt_;
  std::optional<MemoryState> memoryState_;
  std::array<std::int16_t, 3> freeResources_{100, 100, 100};
};

// The free shares of the mapping above, each unset when its figures are
// missing or make no sense.
struct FreeResources {
  std::optional<std::int16_t> system;
  std::optional<std::int16_t> gdi;
  std::optional<std::int16_t> user;
};
FreeResources FreeResourcesFrom(std::string_view meminfo, std::string_view loadavg,
                                std::optional<std::uint64_t> taskSlots);

}  // namespace tolvane
