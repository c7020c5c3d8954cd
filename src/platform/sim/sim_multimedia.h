// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted multimedia system for tests: discs and files of given lengths, a
// play position the test moves, every command recorded, errors injected and
// completions delivered when the test says.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/multimedia_device.h"

namespace tolvane::sim {

// A disc or a file the simulated devices can open.
struct SimMedium {
  std::string deviceType;                  // what the device reports once open
  std::vector<Milliseconds> trackLengths;  // a file is one track; an empty drive has none
  Milliseconds start = 0;                  // where track 1 begins
  MciCapabilities capabilities{.canPlay = true, .canPause = true};
  MciError openError = MciError::None;  // Open fails with this
};

class SimMultimediaSystem;

class SimMultimediaDevice final : public MultimediaDevice {
 public:
  explicit SimMultimediaDevice(SimMultimediaSystem& system);
  ~SimMultimediaDevice() override;

  void SetEventSink(MultimediaEvents* sink) override { sink_ = sink; }
  MciError Open(const std::string& deviceType, const std::string& fileName) override;
  MciError Close() override;
  MciError Play(std::optional<Milliseconds> from, std::optional<Milliseconds> to) override;
  MciError Record(std::optional<Milliseconds> from, std::optional<Milliseconds> to) override;
  MciError Pause() override;
  MciError Stop() override;
  MciError Seek(Milliseconds to) override;
  MciError Step(int frames) override;
  MciError Eject() override;

  std::string DeviceType() const override;
  MciMode Mode() const override { return mode_; }
  MciCapabilities Capabilities() const override;
  Milliseconds Position() const override;
  Milliseconds Start() const override;
  Milliseconds Length() const override;
  int Tracks() const override;
  Milliseconds TrackPosition(int track) const override;
  Milliseconds TrackLength(int track) const override;

  // --- for the test ---
  bool IsOpen() const { return medium_.has_value(); }
  // The medium's name as opened: the file name, or the device type of a disc.
  const std::string& OpenedName() const { return openedName_; }
  void SetPosition(Milliseconds position) { position_ = position; }
  // The running Play or Record reaches its end: the position moves there and
  // its completion is queued.
  void FinishPlay();
  // The running Play fails on the way.
  void FailPlay(MciError error);
  // Hands the queued completions to the event sink, oldest first.
  void DeliverEvents();

  // Every command, as "Open CDAudio ", "Play 1000 -", "Seek 0", "Stop" ...
  std::vector<std::string> commands;
  // Runs at every read of the position, as a program's code reads it.
  std::function<void()> onPositionRead;
  // The next command fails with this and changes nothing.
  MciError failNext = MciError::None;

 private:
  struct Completion {
    MciCommand command;
    MciNotify notify;
    MciError error;
  };
  MciError Refused();
  void CloseMedium();
  void EndRunningCommand(MciNotify notify, MciError error = MciError::None);
  MciError StartRunningCommand(MciCommand command, std::optional<Milliseconds> from,
                               std::optional<Milliseconds> to);

  SimMultimediaSystem& system_;
  MultimediaEvents* sink_ = nullptr;
  // What Open found: a disc changed later is seen at the next Open.
  std::optional<SimMedium> medium_;
  std::string openedName_;
  MciMode mode_ = MciMode::NotOpen;
  Milliseconds position_ = 0;
  std::optional<MciCommand> running_;
  Milliseconds runningTo_ = 0;
  std::deque<Completion> pending_;
};

class SimMultimediaSystem final : public MultimediaSystem {
 public:
  std::unique_ptr<MultimediaDevice> NewDevice() override;

  // Keyed by file name, or by device type for a disc ("CDAudio").
  std::map<std::string, SimMedium> media;

  // The devices alive now, oldest first.
  const std::vector<SimMultimediaDevice*>& devices() const { return devices_; }
  // The live device that opened `name` last (see OpenedName), or nullptr.
  SimMultimediaDevice* DeviceThatOpened(const std::string& name) const;

 private:
  friend class SimMultimediaDevice;
  std::vector<SimMultimediaDevice*> devices_;
};

}  // namespace tolvane::sim
