// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// An audio disc's table of contents in milliseconds from the start of the disc.
struct DiscContents {
  std::vector<std::int64_t> trackStarts;  // element k - 1: start of track k
  std::int64_t length = 0;                // the lead-out: end of the last track
  int Tracks() const { return static_cast<int>(trackStarts.size()); }
  // Where track k ends: the next track's start, or the lead-out.
  std::int64_t TrackEnd(int track) const;
  // The track holding `position`; the last one for positions past its start.
  int TrackAt(std::int64_t position) const;
};

enum class DiscState {
  Ready,   // a disc or an image with at least its table of contents
  NoDisc,  // no drive, an empty drive, a missing or unreadable image
  Busy,    // a drive that another program holds
};

struct DiscReading {
  DiscState state = DiscState::NoDisc;
  DiscContents contents;
};

// Reads the table of contents of a drive (a device node) or of a .cue/.toc/.nrg
// image file through libcdio, without a word on stderr.
DiscReading ReadDisc(const std::string& device);

// The CD drives libcdio finds, first the default one.
std::vector<std::string> CdDrives();

// Whether `device` names a drive rather than an image file.
bool IsDrive(const std::string& device);

// Opens the drive's tray; false for anything but a drive.
bool EjectDrive(const std::string& device);

// The CD device a System.ini [mci] "CDAudio" value names: the driver, then
// optionally the drive or image ("cdiocddasrc /dev/sr1"), as MCI drivers
// took their parameters after their names.
std::string CdDeviceFromMciEntry(const std::string& entry);

// The disc an Open of "CDAudio" reads: `fileName` if given, else the
// `configured` device, else the first drive libcdio finds; empty for none.
std::string ResolveCdDevice(const std::string& fileName,
                            const std::function<std::string()>& configured);

}  // namespace tolvane
