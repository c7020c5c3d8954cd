// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

struct ScreenMetrics {
  int widthPixels = 0;
  int heightPixels = 0;
  int twipsPerPixelX = 15;
  int twipsPerPixelY = 15;
};

// Facts about the machine and the desktop.
class SystemQueries {
 public:
  virtual ~SystemQueries() = default;

  // Low word: windowing system version (major in the low byte, minor in the
  // high byte). High word: the kernel's version in the same layout.
  virtual std::uint32_t GetVersion() = 0;

  // The desktop directory holding System.ini and Win.ini, made on first use.
  virtual std::string GetWindowsDirectory() = 0;

  // Where the program keeps its own settings file.
  virtual std::string GetProgramDirectory() = 0;

  virtual ScreenMetrics GetScreenMetrics() = 0;

  // --- Free resources, for the System toolbar ---
  // The free share of one kind of the system's resources, in percent (0..100).
  // Cheap enough to be asked ten times a second; a figure that cannot be read
  // never reads as a shortage.
  virtual std::int16_t GetFreeSystemResources(int which) = 0;
};

inline constexpr int GFSR_SYSTEMRESOURCES = 0;
inline constexpr int GFSR_GDIRESOURCES = 1;
inline constexpr int GFSR_USERRESOURCES = 2;

}  // namespace tolvane
