// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvane {

// Every position and length is in milliseconds on one linear scale counted
// from the start of the medium (the start of the disc for an audio CD), so
// positions of different tracks compare as plain numbers.
using Milliseconds = std::int64_t;

// What a command reports back. Queries never fail: a closed device reads 0.
enum class MciError {
  None,
  NotOpen,          // the command needs an open device
  DeviceInUse,      // another program holds the device (a CD drive)
  NoDevice,         // no device of that type, or no driver for this file type
  FileNotFound,     // the file does not exist or cannot be read
  UnsupportedFile,  // the file is damaged or nothing here decodes it
  NotSupported,     // the device cannot do this command (see Capabilities)
  OutOfRange,       // a position or track beyond the medium
  NoMedia,          // a disc is needed and the drive is empty
  HardwareFailure,  // the device failed while working
};

// The device's state, as the MCI modes name them.
enum class MciMode {
  NotOpen,
  Stopped,
  Playing,
  Recording,
  Seeking,
  Paused,
  DoorOpen,  // a drive whose tray is out
  NotReady,  // a drive with no disc
};

// How a command that runs on after its call (Play, Record) ended.
enum class MciNotify {
  Successful,  // it reached its end position (the end of the medium unless `to` was given)
  Superseded,  // another Play or Record took its place
  Aborted,     // Stop, Pause, Seek, Step, Close or Eject ended it
  Failure,     // the device failed on the way; the error says why
};

enum class MciCommand { Play, Record };

// The buttons of a player control are greyed where these are false. Valid
// once the device is open; all false while it is closed.
struct MciCapabilities {
  bool canPlay = false;
  bool canPause = false;
  bool canStep = false;  // frame steps (Back, Step), for video
  bool canRecord = false;
  bool canEject = false;
  bool hasTracks = false;  // an audio disc: Prev and Next go by tracks
};

// Receives what happens on the device after a call has returned. Called on
// the user-interface thread from its event loop, never from inside a call into
// the device, so a handler may give the device its next command.
class MultimediaEvents {
 public:
  virtual ~MultimediaEvents() = default;
  // `error` is MciError::None unless `notify` is Failure.
  virtual void CommandCompleted(MciCommand command, MciNotify notify, MciError error) = 0;
};

// One multimedia device as a player control drives it.
//
// Every command except Play and Record has completed when its call returns,
// and the queries read its outcome at once: after Open the tracks and length,
// after Seek the target position. Play and Record return once they have
// started; their end arrives through MultimediaEvents.
class MultimediaDevice {
 public:
  virtual ~MultimediaDevice() = default;

  virtual void SetEventSink(MultimediaEvents* sink) = 0;

  // `deviceType` names the device ("CDAudio" with an empty `fileName` is the
  // audio disc in the machine's drive). An empty `deviceType` lets the device
  // pick it from the file's extension. A drive without a disc opens: it
  // reports 0 tracks. An open device is closed first.
  virtual MciError Open(const std::string& deviceType, const std::string& fileName) = 0;
  // Closing a closed device succeeds.
  virtual MciError Close() = 0;

  // Plays from `from` (default: the current position) to `to` (default: the
  // end of the medium), across track boundaries. Resumes a paused device.
  virtual MciError Play(std::optional<Milliseconds> from, std::optional<Milliseconds> to) = 0;
  virtual MciError Record(std::optional<Milliseconds> from, std::optional<Milliseconds> to) = 0;
  virtual MciError Pause() = 0;
  // Stops playing or recording; the position stays where it was.
  virtual MciError Stop() = 0;
  // Moves to `to` and stops there.
  virtual MciError Seek(Milliseconds to) = 0;
  // Moves `frames` frames forward, or back when negative, and stops there.
  virtual MciError Step(int frames) = 0;
  virtual MciError Eject() = 0;

  // The device type in use: the one given to Open or the one picked for the
  // file; empty while closed.
  virtual std::string DeviceType() const = 0;
  virtual MciMode Mode() const = 0;
  virtual MciCapabilities Capabilities() const = 0;
  virtual Milliseconds Position() const = 0;
  // Where the medium starts: the start of track 1 on a disc, 0 for a file.
  virtual Milliseconds Start() const = 0;
  virtual Milliseconds Length() const = 0;
  // 0 with no disc or while closed; a file counts as one track.
  virtual int Tracks() const = 0;
  // Start and length of `track` (1 to Tracks()); 0 for any other number.
  virtual Milliseconds TrackPosition(int track) const = 0;
  virtual Milliseconds TrackLength(int track) const = 0;
};

// Makes the devices: each player control opens a device of its own, so the CD
// and the media player can be open at the same time. What this machine can
// play (System.ini [mci], Win.ini [mci extensions]) is gathered by the
// platform when it writes the desktop directory; the program reads it only
// from those files.
class MultimediaSystem {
 public:
  virtual ~MultimediaSystem() = default;
  // Cheap: no device is opened and no media framework is loaded yet.
  virtual std::unique_ptr<MultimediaDevice> NewDevice() = 0;
};

}  // namespace tolvane
