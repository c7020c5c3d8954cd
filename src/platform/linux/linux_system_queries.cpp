// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_system_queries.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/linux/desktop_directory.h"

namespace tolvane {

namespace {

std::uint32_t VersionWord(unsigned long major, unsigned long minor) {
  return static_cast<std::uint32_t>(std::min(major, 255UL) | std::min(minor, 255UL) << 8);
}

int TwipsPerPixel(double dpi) { return std::max(1, static_cast<int>(std::lround(1440.0 / dpi))); }

// Readings of the three figures of one tick come this close together.
constexpr std::chrono::milliseconds kSharedReading{50};
// The longest the files go unread while sysinfo(2) shows no change.
constexpr std::chrono::seconds kLongestUnread{1};

std::optional<std::uint64_t> LeadingNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// A "Name:   1234 kB" line of /proc/meminfo.
std::optional<std::uint64_t> MeminfoField(std::string_view meminfo, std::string_view name) {
  for (std::size_t at = 0; at < meminfo.size();) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(at, end - at);
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
      return LeadingNumber(line.substr(name.size() + 1));
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::int16_t> Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0 || part > whole) return std::nullopt;
  return static_cast<std::int16_t>(part * 100 / whole);
}

// Reads the file from its start into `buffer`; empty when it cannot be read.
template <std::size_t N>
std::string_view ReadFromStart(int descriptor, std::array<char, N>& buffer) {
  if (descriptor < 0) return {};
  ssize_t count = 0;
  do {
    count = pread(descriptor, buffer.data(), buffer.size(), 0);
  } while (count < 0 && errno == EINTR);
  return count > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(count))
                   : std::string_view();
}

std::optional<std::uint64_t> ReadNumberFile(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  std::array<char, 64> buffer{};
  const std::string_view text = ReadFromStart(descriptor, buffer);
  if (descriptor >= 0) close(descriptor);
  return LeadingNumber(text);
}

}  // namespace

FreeResources FreeResourcesFrom(std::string_view meminfo, std::string_view loadavg,
                                std::optional<std::uint64_t> taskSlots) {
  FreeResources shares;
  const auto total = MeminfoField(meminfo, "MemTotal");
  const auto available = MeminfoField(meminfo, "MemAvailable");
  // A kernel without swap may leave its lines out.
  const std::uint64_t swapTotal = MeminfoField(meminfo, "SwapTotal").value_or(0);
  const std::uint64_t swapFree = MeminfoField(meminfo, "SwapFree").value_or(0);
  if (total && available) {
    shares.gdi = Percent(*available, *total);
    if (swapFree <= swapTotal) shares.system = Percent(*available + swapFree, *total + swapTotal);
  }
  // "0.42 1.13 1.53 2/260 13048": runnable/all tasks is the fourth field.
  const std::size_t slash = loadavg.find('/');
  if (taskSlots && slash != std::string_view::npos) {
    const auto tasks = LeadingNumber(loadavg.substr(slash + 1));
    if (tasks && *tasks <= *taskSlots) shares.user = Percent(*taskSlots - *tasks, *taskSlots);
  }
  return shares;
}

LinuxSystemQueries::LinuxSystemQueries(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

LinuxSystemQueries::~LinuxSystemQueries() {
  if (meminfo_ >= 0) close(meminfo_);
  if (loadavg_ >= 0) close(loadavg_);
}

std::uint32_t LinuxSystemQueries::GetVersion() {
  const xcb_setup_t* setup = xcb_get_setup(connection_->Connection());
  const std::uint32_t windowing =
      VersionWord(setup->protocol_major_version, setup->protocol_minor_version);
  utsname system{};
  unsigned long kernelMajor = 0;
  unsigned long kernelMinor = 0;
  if (uname(&system) == 0) {
    char* rest = nullptr;
    kernelMajor = std::strtoul(system.release, &rest, 10);
    if (*rest == '.') kernelMinor = std::strtoul(rest + 1, nullptr, 10);
  }
  return windowing | VersionWord(kernelMajor, kernelMinor) << 16;
}

std::string LinuxSystemQueries::GetWindowsDirectory() {
  if (!desktopDirectory_) {
    desktopDirectory_ = DesktopDirectoryPath();
    if (MakeDirectories(*desktopDirectory_)) {
      WriteMissingDesktopFiles(*desktopDirectory_, GatherDesktopFacts(*connection_));
    }
  }
  return *desktopDirectory_;
}

std::string LinuxSystemQueries::GetProgramDirectory() {
  std::string directory = ConfigDirectoryPath();
  MakeDirectories(directory);
  return directory;
}

ScreenMetrics LinuxSystemQueries::GetScreenMetrics() {
  const ScreenResolution resolution = connection_->ReadScreenResolution();
  ScreenMetrics metrics;
  metrics.widthPixels = resolution.widthPixels;
  metrics.heightPixels = resolution.heightPixels;
  metrics.twipsPerPixelX = TwipsPerPixel(resolution.dpiX);
  metrics.twipsPerPixelY = TwipsPerPixel(resolution.dpiY);
  return metrics;
}

bool MayHaveMovedSince(const MemoryState& atReading, const MemoryState& now) {
  if (now.totalram != atReading.totalram || now.totalswap != atReading.totalswap ||
      now.procs != atReading.procs)
    return true;
  const auto moved = [](unsigned long before, unsigned long after, unsigned long total) {
    const unsigned long distance = before > after ? before - after : after - before;
    return distance != 0 && distance >= total / 1000;
  };
  return moved(atReading.freeram, now.freeram, now.totalram) ||
         moved(atReading.sharedram, now.sharedram, now.totalram) ||
         moved(atReading.bufferram, now.bufferram, now.totalram) ||
         moved(atReading.freeswap, now.freeswap, now.totalswap);
}

std::int16_t LinuxSystemQueries::GetFreeSystemResources(int which) {
  if (which < GFSR_SYSTEMRESOURCES || which > GFSR_USERRESOURCES) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!sampledAt_ || now - *sampledAt_ >= kSharedReading) {
    SampleResources(now);
    sampledAt_ = now;
  }
  return freeResources_[static_cast<std::size_t>(which)];
}

void LinuxSystemQueries::SampleResources(std::chrono::steady_clock::time_point now) {
  if (!resourceFilesOpened_) {
    resourceFilesOpened_ = true;
    meminfo_ = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    loadavg_ = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    const auto threadsMax = ReadNumberFile("/proc/sys/kernel/threads-max");
    const auto pidMax = ReadNumberFile("/proc/sys/kernel/pid_max");
    if (threadsMax || pidMax)
      taskSlots_ = std::min(threadsMax.value_or(UINT64_MAX), pidMax.value_or(UINT64_MAX));
  }
  // Generating /proc/meminfo costs the kernel many times what sysinfo(2) does;
  // any page allocated or freed, any task begun or ended shows in the latter.
  struct sysinfo info {};
  std::optional<MemoryState> memoryState;
  if (sysinfo(&info) == 0)
    memoryState = MemoryState{info.totalram,  info.freeram,  info.sharedram, info.bufferram,
                              info.totalswap, info.freeswap, info.procs};
  if (memoryState && memoryState_ && !MayHaveMovedSince(*memoryState_, *memoryState) &&
      filesReadAt_ && now - *filesReadAt_ < kLongestUnread)
    return;
  memoryState_ = memoryState;
  filesReadAt_ = now;
  std::array<char, 4096> meminfo;
  std::array<char, 128> loadavg;
  const FreeResources shares = FreeResourcesFrom(ReadFromStart(meminfo_, meminfo),
                                                 ReadFromStart(loadavg_, loadavg), taskSlots_);
  if (shares.system) freeResources_[GFSR_SYSTEMRESOURCES] = *shares.system;
  if (shares.gdi) freeResources_[GFSR_GDIRESOURCES] = *shares.gdi;
  if (shares.user) freeResources_[GFSR_USERRESOURCES] = *shares.user;
}

}  // namespace tolvane
