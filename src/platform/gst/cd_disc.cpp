// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd_disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace tolvane {

namespace {

// CD-DA sectors: 75 a second.
constexpr std::int64_t kSectorsPerSecond = 75;

void DropMessage(cdio_log_level_t, const char*) {}

// libcdio writes its warnings (a missing file, a probe of the wrong image
// kind) to stderr unless told otherwise; the player reports what matters.
void SilenceLibcdio() { cdio_log_set_handler(&DropMessage); }

struct CdioCloser {
  void operator()(CdIo_t* handle) const { cdio_destroy(handle); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

std::int64_t Milliseconds(lsn_t sector) { return sector * std::int64_t{1000} / kSectorsPerSecond; }

// The kernel refuses an exclusive open of a drive that another program has
// open exclusively (as CD players and burners do).
bool HeldByAnotherProgram(const std::string& device) {
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EBUSY;
}

}  // namespace

std::int64_t DiscContents::TrackEnd(int track) const {
  return track < Tracks() ? trackStarts[static_cast<std::size_t>(track)] : length;
}

int DiscContents::TrackAt(std::int64_t position) const {
  int track = 1;
  while (track < Tracks() && position >= trackStarts[static_cast<std::size_t>(track)]) ++track;
  return track;
}

DiscReading ReadDisc(const std::string& device) {
  SilenceLibcdio();
  DiscReading reading;
  if (device.empty()) return reading;
  CdioHandle handle(cdio_open(device.c_str(), DRIVER_UNKNOWN));
  if (!handle) {
    if (IsDrive(device) && HeldByAnotherProgram(device)) reading.state = DiscState::Busy;
    return reading;
  }
  const track_t first = cdio_get_first_track_num(handle.get());
  const track_t count = cdio_get_num_tracks(handle.get());
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return reading;
  const lsn_t leadOut = cdio_get_track_lsn(handle.get(), CDIO_CDROM_LEADOUT_TRACK);
  // A track that starts nowhere or before the one ahead of it, or an image
  // shorter than its table (a truncated .bin, its lead-out before the last
  // track): nothing of such a table can be trusted to play.
  lsn_t previous = 0;
  for (track_t track = first; track < first + count; ++track) {
    const lsn_t start = cdio_get_track_lsn(handle.get(), track);
    if (start == CDIO_INVALID_LSN || start < previous) return {};
    reading.contents.trackStarts.push_back(Milliseconds(start));
    previous = start;
  }
  if (leadOut == CDIO_INVALID_LSN || leadOut <= previous) return {};
  reading.contents.length = Milliseconds(leadOut);
  reading.state = DiscState::Ready;
  return reading;
}

std::vector<std::string> CdDrives() {
  SilenceLibcdio();
  std::vector<std::string> drives;
  if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** name = list; *name; ++name) drives.emplace_back(*name);
    cdio_free_device_list(list);
  }
  return drives;
}

bool IsDrive(const std::string& device) {
  struct stat info {};
  return stat(device.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

bool EjectDrive(const std::string& device) {
  // Never through a handle: on an image handle cdio_eject_media frees it.
  if (!IsDrive(device)) return false;
  SilenceLibcdio();
  return cdio_eject_media_drive(device.c_str()) == DRIVER_OP_SUCCESS;
}

std::string CdDeviceFromMciEntry(const std::string& entry) {
  const auto driverEnd = entry.find_first_of(" \t");
  if (driverEnd == std::string::npos) return {};
  const auto deviceStart = entry.find_first_not_of(" \t", driverEnd);
  if (deviceStart == std::string::npos) return {};
  const auto deviceEnd = entry.find_last_not_of(" \t");
  return entry.substr(deviceStart, deviceEnd - deviceStart + 1);
}

std::string ResolveCdDevice(const std::string& fileName,
                            const std::function<std::string()>& configured) {
  std::string device = fileName;
  if (device.empty() && configured) device = configured();
  if (device.empty()) {
    const std::vector<std::string> drives = CdDrives();
    if (!drives.empty()) device = drives.front();
  }
  return device;
}

}  // namespace tolvane
