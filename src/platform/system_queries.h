// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvane {

struct ScreenMetrics {
  int widthPixels = 0;
  int heightPixels = 0;
  int twipsPerPixelX = 15;
  int twipsPerPixelY = 15;
};

// What SystemHeapInfo fills in: the free shares of the user and GDI heaps.
struct SYSHEAPINFO {
  std::uint32_t dwSize = 12;
  std::uint16_t wUserFreePercent = 0;
  std::uint16_t wGDIFreePercent = 0;
  std::uint16_t hUserSegment = 0;
  std::uint16_t hGDISegment = 0;
};

// Facts about the machine and the desktop.
class SystemQueries {
 public:
  virtual ~SystemQueries() = default;

  // Low word: windowing system version (major in the low byte, minor in the
  // high byte). High word: the kernel's version where DOS's was (major in the
  // high byte, minor in the low byte).
  virtual std::uint32_t GetVersion() = 0;

  // The desktop directory holding System.ini and Win.ini, made on first use.
  virtual std::string GetWindowsDirectory() = 0;

  // System.ini [mci] and Win.ini [mci extensions] take the media framework to
  // fill, so GetWindowsDirectory leaves them out; this fills the missing ones
  // away from the strip and then calls `added` (on the UI thread) when it
  // added any. Nothing is called when both are there or nothing plays here.
  virtual void CompleteMediaSections(std::function<void()> added) = 0;

  // Where the program keeps its own settings file.
  virtual std::string GetProgramDirectory() = 0;

  virtual ScreenMetrics GetScreenMetrics() = 0;

  // --- Free resources, for the System toolbar ---
  // The free share of one kind of the system's resources, in percent (0..100).
  // Cheap enough to be asked ten times a second; a figure that cannot be read
  // never reads as a shortage.
  virtual std::int16_t GetFreeSystemResources(int which) = 0;

  // --- System information and the about box ---
  // WF_ bits: the processor, its coprocessor and the operating mode.
  virtual std::uint32_t GetWinFlags() = 0;
  // Bytes that programs can still be given; `flags` 0 asks for all memory.
  virtual std::uint64_t GetFreeSpace(unsigned flags) = 0;
  // Bytes of the largest block that could be given at once after
  // compacting; `minFree` 0xFFFFFFFF asks for everything to be compacted.
  virtual std::uint64_t GlobalCompact(std::uint32_t minFree) = 0;
  // The free user and GDI heap figures; false when they cannot be had.
  virtual bool SystemHeapInfo(SYSHEAPINFO& info) = 0;
  // Milliseconds since the desktop started.
  virtual std::uint64_t GetCurrentTime() = 0;
  // SM_ values; non-zero means yes for the yes-or-no ones.
  virtual int GetSystemMetrics(int index) = 0;
  // Milliseconds between two clicks of a double click.
  virtual unsigned GetDoubleClickTime() = 0;
  // Of the screen's device context: PLANES, BITSPIXEL.
  virtual int GetDeviceCaps(int index) = 0;
  virtual std::string GetSystemDirectory() = 0;
  // The running system's own name and version, for the about box.
  virtual std::string GetOperatingSystemName() = 0;
};

inline constexpr int GFSR_SYSTEMRESOURCES = 0;
inline constexpr int GFSR_GDIRESOURCES = 1;
inline constexpr int GFSR_USERRESOURCES = 2;

inline constexpr std::uint32_t WF_PMODE = 0x0001;
inline constexpr std::uint32_t WF_CPU286 = 0x0002;
inline constexpr std::uint32_t WF_CPU386 = 0x0004;
inline constexpr std::uint32_t WF_CPU486 = 0x0008;
inline constexpr std::uint32_t WF_STANDARD = 0x0010;
inline constexpr std::uint32_t WF_ENHANCED = 0x0020;
inline constexpr std::uint32_t WF_CPU086 = 0x0040;
inline constexpr std::uint32_t WF_CPU186 = 0x0080;
inline constexpr std::uint32_t WF_LARGEFRAME = 0x0100;
inline constexpr std::uint32_t WF_SMALLFRAME = 0x0200;
inline constexpr std::uint32_t WF_80x87 = 0x0400;
inline constexpr std::uint32_t WF_WINNT = 0x4000;

inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_SWAPBUTTON = 23;

inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;

}  // namespace tolvane
