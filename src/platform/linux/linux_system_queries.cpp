// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_system_queries.h"

#include <sys/utsname.h>

#include <algorithm>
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

}  // namespace

LinuxSystemQueries::LinuxSystemQueries(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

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

}  // namespace tolvane
