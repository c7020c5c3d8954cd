// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media_catalogue.h"
#include "platform/system_queries.h"
#include "x11_connection.h"
#include "x11_server_resources.h"

namespace tolvane {

// What sysinfo(2) tells of memory and tasks, in its own units.
struct MemoryState {
  unsigned long totalram = 0, freeram = 0, sharedram = 0, bufferram = 0;
  unsigned long totalswap = 0, freeswap = 0;
  unsigned long procs = 0;
  // The bytes of one unit of the memory figures.
  unsigned int unit = 1;
};

// Whether the figures of /proc may have moved since they were read with
// `atReading`: a task begun or ended, a total changed, or free, shared or
// buffer memory or free swap moved by a thousandth of its total or more. A
// thousandth is a tenth of a shown percent: drifts below it show at the
// next once-a-second reading.
bool MayHaveMovedSince(const MemoryState& atReading, const MemoryState& now);

// How far the inputs of the three figures can move from where a reading
// found them with every figure staying as it was: the memory programs can
// still get, physical and swap, in kB, for the system and GDI figures; the
// tasks for the user figure. An input that could not be read can go anywhere.
struct SteadyFigures {
  std::uint64_t memoryFall = UINT64_MAX;
  std::uint64_t memoryRise = UINT64_MAX;
  std::uint64_t tasksFall = UINT64_MAX;
  std::uint64_t tasksRise = UINT64_MAX;
};

// Whether what sysinfo(2) shows now could have carried a figure out of its
// steady range since the reading: a total changed, the tasks went beyond
// theirs, or free memory and swap moved by more than the obtainable memory
// may. Memory the kernel takes from the page cache for a program moves the
// obtainable memory where free memory stays: that shows at the next
// once-a-second reading.
bool CouldShowAMove(const SteadyFigures& steady, const MemoryState& atReading,
                    const MemoryState& now);

// Facts of this Linux machine and its X display.
//
// GetVersion: the low word is the X server's release, major in its low byte
// and minor in its high byte: 21.1 for X.Org 21.1.7, which calls itself
// 1.21.1.7 on the wire (see WindowingRelease); the protocol's 11.0 for other
// vendors. The high word is the kernel's release from uname in the place
// of DOS's version: major in its high byte, minor in its low byte. Each part
// saturates at 255. Linux 6.1 on X.Org 21.1 gives 0x06010115.
//
// GetWinFlags: protected (WF_PMODE) and 386 enhanced mode (WF_ENHANCED),
// as every program here runs in protected mode with virtual memory; the
// processor class WF_CPU486 ("80486 (or higher)") for any x86 machine from
// the i486 on and for x86-64, WF_CPU386 for an i386 and no class at all for
// any other machine (uname's machine field); WF_80x87 when the first
// "flags" line of /proc/cpuinfo lists "fpu"; no EMS frame bits, as there is
// no expanded memory.
//
// GetFreeSpace: the bytes programs can still get, physical and swap:
// (MemAvailable + SwapFree) of /proc/meminfo, in 64 bits; 0 when it cannot
// be read.
//
// GlobalCompact: the largest block a program could be given now without
// anything being swapped out: MemAvailable of /proc/meminfo, in bytes.
//
// SystemHeapInfo: the System toolbar's figures, GFSR_USERRESOURCES and
// GFSR_GDIRESOURCES of GetFreeSystemResources below.
//
// GetCurrentTime: milliseconds since the X server's process started: its pid
// from SO_PEERCRED on the local X socket, its start from field 22 of
// /proc/PID/stat against CLOCK_BOOTTIME. X timestamps count from the boot,
// not from the server's start. Over TCP, or when the process cannot be
// read, the milliseconds since boot. 64 bits: it never wraps.
//
// GetSystemMetrics: SM_MOUSEPRESENT 1 when the server has a pointing device
// other than its XTEST ones; SM_SWAPBUTTON 1 when the pointer mapping swaps
// buttons 1 and 3 (xmodmap -e 'pointer = 3 2 1'); any other index 0.
//
// GetDoubleClickTime: Net/DoubleClickTime of the desktop's XSETTINGS
// manager, else the interval Qt's own widgets go by.
//
// GetDeviceCaps: PLANES 1, BITSPIXEL the root window's depth (24 on a
// true-colour screen: not the 32 bits its pixels take in memory, whose 2^32
// colours would not fit the count); any other index 0.
//
// GetSystemDirectory: the real path of the directory holding the C library
// this program runs on, the multiarch library directory on Debian
// (/usr/lib/x86_64-linux-gnu); /usr/lib when it cannot be found.
//
// GetOperatingSystemName: PRETTY_NAME of /etc/os-release (else
// /usr/lib/os-release, else uname's system name and release), a comma and
// the windowing system's name and version: "Debian GNU/Linux 12 (bookworm),
// X.Org 21.1.7".
//
// GetScreenMetrics: twips per pixel = round(1440 / dpi), at least 1, with the
// dpi of X11Connection::ReadScreenResolution.
//
// GetProgramDirectory: $XDG_CONFIG_HOME/tolvane, made when missing.
//
// GetWindowsDirectory: the desktop directory; the first call makes it and
// writes System.ini and Win.ini there from this machine's facts where they
// are missing, without their media sections.
//
// CompleteMediaSections: the media sections the files lack, from the probe
// (FillMissingMediaSections).
//
// GetFreeSystemResources, in whole percent rounded down. The program warns
// and ends below 20, so each figure falls below 20 only when the desktop is
// close to failing, never because memory is merely well used:
//   system  100 √(a c), the geometric mean of two shares (FreeSystemShare):
//           a  the memory programs can still get, physical and swap:
//              (MemAvailable + SwapFree) / (MemTotal + SwapTotal) of
//              /proc/meminfo; MemAvailable counts the page cache and slab the
//              kernel can reclaim, so free memory filled with cache counts;
//           c  the share of the last ten seconds in which not every task was
//              waiting for memory: 1 - `full avg10` / 100 of
//              /proc/pressure/memory, the kernel's own measure of thrashing.
//           Undisturbed (c = 1) it reads below 20 only with less than 4 % of
//           memory and swap left: 85 % of the RAM in use without swap reads
//           38. At 10 % left (earlyoom's line) it takes more than 60 % of
//           the time stalled (systemd-oomd's default limit) to read below
//           20. `some` is not used: it rises whenever one task waits, as a
//           program held to its cgroup's limit does while the desktop goes
//           on. Without the pressure file (a kernel built or booted without
//           PSI) or a `full` line it can read, c is 1: only the memory left
//           can then tell.
//   GDI     the X server's own resources, the smaller of two shares
//           (FreeGdiShare), from the X-Resource extension:
//           - its client slots not taken (a program that finds none cannot
//             open a window), 2^29 / (resource_id_mask + 1) slots in all;
//           - the memory it could still get for pixmaps against what its
//             clients' pixmaps hold already: available / (available +
//             pixmap bytes), with available = MemAvailable + SwapFree.
//           The server is asked at most once a second, on a connection of
//           its own, and its answers are collected at the next sample, so
//           the strip neither waits nor wakes for them (see
//           X11ServerResources). Without the extension, the system figure:
//           the server's resources are memory in the end.
//   USER    the kernel's task table: the share of task slots (every thread
//           takes one) not in use, with the number of tasks from /proc/loadavg
//           and the slots as the smaller of kernel.threads-max and
//           kernel.pid_max, read once at the first query
// The three /proc files stay open and are read again from their start, but
// only when sysinfo(2), which costs the kernel a fraction of making
// /proc/meminfo, shows that a figure may have moved (see MayHaveMovedSince)
// by enough to change what it shows (see CouldShowAMove), and at least once a
// second; the pressure file at most every two seconds, as often as the
// kernel recomputes its averages, and /proc/loadavg only when sysinfo's count
// of tasks, the same as its own, has changed. The three figures of one tick
// come from one reading (readings less than 50 ms apart are shared). A figure
// that cannot be read keeps its last value, 100 before the first, so a failed
// read never ends the program.
class LinuxSystemQueries final : public SystemQueries {
 public:
  // `media` fills the desktop directory's media sections; without it they
  // are not written.
  explicit LinuxSystemQueries(std::shared_ptr<X11Connection> connection,
                              std::unique_ptr<MediaCatalogueProbe> media = nullptr);
  ~LinuxSystemQueries() override;
  LinuxSystemQueries(const LinuxSystemQueries&) = delete;
  LinuxSystemQueries& operator=(const LinuxSystemQueries&) = delete;

  std::uint32_t GetVersion() override;
  std::string GetWindowsDirectory() override;
  void CompleteMediaSections(std::function<void()> added) override;
  std::string GetProgramDirectory() override;
  ScreenMetrics GetScreenMetrics() override;
  std::int16_t GetFreeSystemResources(int which) override;
  std::uint32_t GetWinFlags() override;
  std::uint64_t GetFreeSpace(unsigned flags) override;
  std::uint64_t GlobalCompact(std::uint32_t minFree) override;
  bool SystemHeapInfo(SYSHEAPINFO& info) override;
  std::uint64_t GetCurrentTime() override;
  int GetSystemMetrics(int index) override;
  unsigned GetDoubleClickTime() override;
  int GetDeviceCaps(int index) override;
  std::string GetSystemDirectory() override;
  std::string GetOperatingSystemName() override;

 private:
  void SampleResources(std::chrono::steady_clock::time_point now);

  std::shared_ptr<X11Connection> connection_;
  std::unique_ptr<MediaCatalogueProbe> media_;
  std::optional<std::string> desktopDirectory_;

  bool resourceFilesOpened_ = false;
  int meminfo_ = -1;
  int memoryPressure_ = -1;
  int loadavg_ = -1;
  std::optional<std::uint64_t> taskSlots_;
  X11ServerResources serverResources_;
  std::optional<XServerFigures> serverFigures_;
  std::optional<std::chrono::steady_clock::time_point> sampledAt_;
  std::optional<std::chrono::steady_clock::time_point> fullReadingAt_;
  std::optional<MemoryState> memoryState_;
  SteadyFigures steadyFigures_;
  // The last texts of the two files that change less often than meminfo.
  std::string memoryPressureText_;
  std::optional<std::chrono::steady_clock::time_point> pressureReadAt_;
  std::string loadavgText_;
  unsigned long loadavgProcs_ = 0;
  std::array<std::int16_t, 3> freeResources_{100, 100, 100};
  // Milliseconds after the boot at which the X server started; looked for
  // once, as it stays the same for the connection's life.
  bool serverStartLookedFor_ = false;
  std::optional<std::uint64_t> serverStart_;
};

// The free shares of the mapping above, from the texts of /proc/meminfo,
// /proc/pressure/memory (empty without PSI) and /proc/loadavg; each unset
// when its figures are missing or make no sense.
std::optional<std::int16_t> FreeSystemShare(std::string_view meminfo,
                                            std::string_view memoryPressure);
// Without server figures (no X-Resource extension), the system share.
std::optional<std::int16_t> FreeGdiShare(std::string_view meminfo, std::string_view memoryPressure,
                                         const std::optional<XServerFigures>& server);
std::optional<std::int16_t> FreeUserShare(std::string_view loadavg,
                                          std::optional<std::uint64_t> taskSlots);

struct FreeResources {
  std::optional<std::int16_t> system;
  std::optional<std::int16_t> gdi;
  std::optional<std::int16_t> user;
};
// GetWinFlags from uname's machine field and the text of /proc/cpuinfo.
std::uint32_t WinFlagsOf(std::string_view machine, std::string_view cpuinfo);

// A "Name:   1234 kB" figure of /proc/meminfo, in kB.
std::optional<std::uint64_t> MeminfoKilobytes(std::string_view meminfo, std::string_view name);

// Field 22 of /proc/PID/stat: the clock ticks after the boot at which the
// process started. The command name, field 2, may hold blanks and brackets.
std::optional<std::uint64_t> StartTicksOfStat(std::string_view stat);

// PRETTY_NAME of an os-release file, unquoted.
std::optional<std::string> PrettyNameOf(std::string_view osRelease);

FreeResources FreeResourcesFrom(std::string_view meminfo, std::string_view memoryPressure,
                                std::string_view loadavg, std::optional<std::uint64_t> taskSlots,
                                const std::optional<XServerFigures>& server);
// The steady ranges of the figures FreeResourcesFrom gives for the same texts.
SteadyFigures SteadyFiguresFrom(std::string_view meminfo, std::string_view memoryPressure,
                                std::string_view loadavg, std::optional<std::uint64_t> taskSlots,
                                const std::optional<XServerFigures>& server);

}  // namespace tolvane
