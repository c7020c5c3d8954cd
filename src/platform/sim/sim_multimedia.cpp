// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_multimedia.h"

#include <algorithm>
#include <numeric>

namespace tolvane::sim {
namespace {

// Simulates multimedia devices in memory, so that players can be driven step by step without
// hardware. Each command is first logged in `commands`, then may be refused by `failNext`, and
// only then is checked against the opened medium and changes mode and position. Time does not pass
// by itself: a play or recording stays running until another command, FinishPlay or FailPlay ends
// it. Its completion is then queued and reaches the sink only through DeliverEvents. The system
// finds media by name and keeps a list of its living devices.
std::string PositionText(std::optional<Milliseconds> position) {
  return position ? std::to_string(*position) : "-";
}

// Frames of the simulated video: 25 a second.
constexpr Milliseconds kFrameLength = 40;

}  // namespace

SimMultimediaDevice::SimMultimediaDevice(SimMultimediaSystem& system) : system_(system) {
  system_.devices_.push_back(this);
}

// The system's list holds plain pointers, so a device takes itself out before it goes; the system
// must therefore outlive its devices.
SimMultimediaDevice::~SimMultimediaDevice() { std::erase(system_.devices_, this); }

// A planned failure hits one command only: reading it resets `failNext`, and the next command goes
// through unless it is set again.
MciError SimMultimediaDevice::Refused() {
  const MciError error = failNext;
  failNext = MciError::None;
  return error;
}

// At most one command runs at a time, and each one started is queued here once when it ends. With
// nothing running this does nothing, so callers need not check first.
void SimMultimediaDevice::EndRunningCommand(MciNotify notify, MciError error) {
  if (!running_) return;
  pending_.push_back({*running_, notify, error});
  running_.reset();
}

MciError SimMultimediaDevice::StartRunningCommand(MciCommand command,
                                                  std::optional<Milliseconds> from,
                                                  std::optional<Milliseconds> to) {
  // Checked before anything changes, so a start out of range leaves the running command and the
  // position as they were.
  if (from && (*from < 0 || *from > Start() + Length())) return MciError::OutOfRange;
  EndRunningCommand(MciNotify::Superseded);
  if (from) position_ = *from;
  // Without `to` the run goes to the end of the medium: a start of 2000 and tracks of 1000 and
  // 3000 give 6000. FinishPlay later jumps there.
  runningTo_ = to.value_or(Start() + Length());
  running_ = command;
  mode_ = command == MciCommand::Play ? MciMode::Playing : MciMode::Recording;
  return MciError::None;
}

MciError SimMultimediaDevice::Open(const std::string& deviceType, const std::string& fileName) {
  commands.push_back("Open " + deviceType + " " + fileName);
  if (const MciError error = Refused(); error != MciError::None) return error;
  // The old medium is closed before the new one is looked up, so a failed lookup leaves the device
  // closed, whereas a refusal by `failNext` above leaves the old medium open.
  CloseMedium();
  // A device opened without a file, such as a drive, is looked up by its type instead, and a miss
  // is then reported as a missing device rather than a missing file.
  const std::string name = fileName.empty() ? deviceType : fileName;
  const auto found = system_.media.find(name);
  if (found == system_.media.end())
    return fileName.empty() ? MciError::NoDevice : MciError::FileNotFound;
  const SimMedium& medium = found->second;
  if (!deviceType.empty() && deviceType != medium.deviceType) return MciError::NoDevice;
  if (medium.openError != MciError::None) return medium.openError;
  medium_ = medium;
  openedName_ = name;
  // An empty drive reads 0, as a closed device does.
  position_ = medium.trackLengths.empty() ? 0 : medium.start;
  mode_ = medium.trackLengths.empty() ? MciMode::NotReady : MciMode::Stopped;
  return MciError::None;
}

MciError SimMultimediaDevice::Close() {
  commands.push_back("Close");
  if (const MciError error = Refused(); error != MciError::None) return error;
  CloseMedium();
  return MciError::None;
}

// Shared by Open and Close, so that neither logs a second command nor uses up a planned failure.
// The running command is reported as aborted.
void SimMultimediaDevice::CloseMedium() {
  EndRunningCommand(MciNotify::Aborted);
  medium_.reset();
  mode_ = MciMode::NotOpen;
  position_ = 0;
}

MciError SimMultimediaDevice::Play(std::optional<Milliseconds> from,
                                   std::optional<Milliseconds> to) {
  commands.push_back("Play " + PositionText(from) + " " + PositionText(to));
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (!medium_->capabilities.canPlay) return MciError::NotSupported;
  if (medium_->trackLengths.empty()) return MciError::NoMedia;
  return StartRunningCommand(MciCommand::Play, from, to);
}

MciError SimMultimediaDevice::Record(std::optional<Milliseconds> from,
                                     std::optional<Milliseconds> to) {
  commands.push_back("Record " + PositionText(from) + " " + PositionText(to));
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (!medium_->capabilities.canRecord) return MciError::NotSupported;
  return StartRunningCommand(MciCommand::Record, from, to);
}

MciError SimMultimediaDevice::Pause() {
  commands.push_back("Pause");
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (!medium_->capabilities.canPause) return MciError::NotSupported;
  // Pausing while nothing runs succeeds and leaves the mode alone.
  if (running_) {
    EndRunningCommand(MciNotify::Aborted);
    mode_ = MciMode::Paused;
  }
  return MciError::None;
}

MciError SimMultimediaDevice::Stop() {
  commands.push_back("Stop");
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  EndRunningCommand(MciNotify::Aborted);
  // Other modes, such as an open door or an empty drive, survive a stop.
  if (mode_ == MciMode::Playing || mode_ == MciMode::Recording || mode_ == MciMode::Paused)
    mode_ = MciMode::Stopped;
  return MciError::None;
}

MciError SimMultimediaDevice::Seek(Milliseconds to) {
  commands.push_back("Seek " + std::to_string(to));
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (to < 0 || to > Start() + Length()) return MciError::OutOfRange;
  EndRunningCommand(MciNotify::Aborted);
  position_ = to;
  mode_ = MciMode::Stopped;
  return MciError::None;
}

MciError SimMultimediaDevice::Step(int frames) {
  commands.push_back("Step " + std::to_string(frames));
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (!medium_->capabilities.canStep) return MciError::NotSupported;
  EndRunningCommand(MciNotify::Aborted);
  // At 40 ms a frame, two frames from 100 lead to 180; five frames back from 100 would give -100
  // and are held at the start.
  position_ = std::clamp(position_ + frames * kFrameLength, Start(), Start() + Length());
  mode_ = MciMode::Stopped;
  return MciError::None;
}

MciError SimMultimediaDevice::Eject() {
  commands.push_back("Eject");
  if (const MciError error = Refused(); error != MciError::None) return error;
  if (!medium_) return MciError::NotOpen;
  if (!medium_->capabilities.canEject) return MciError::NotSupported;
  EndRunningCommand(MciNotify::Aborted);
  mode_ = MciMode::DoorOpen;
  return MciError::None;
}

Milliseconds SimMultimediaDevice::Position() const {
  // The hook runs before the position is read, so a change it makes to the device shows in the
  // value returned.
  if (onPositionRead) onPositionRead();
  return position_;
}

std::string SimMultimediaDevice::DeviceType() const {
  return medium_ ? medium_->deviceType : std::string();
}

MciCapabilities SimMultimediaDevice::Capabilities() const {
  return medium_ ? medium_->capabilities : MciCapabilities{};
}

Milliseconds SimMultimediaDevice::Start() const { return medium_ ? medium_->start : 0; }

Milliseconds SimMultimediaDevice::Length() const {
  if (!medium_) return 0;
  return std::accumulate(medium_->trackLengths.begin(), medium_->trackLengths.end(),
                         Milliseconds{0});
}

int SimMultimediaDevice::Tracks() const {
  return medium_ ? static_cast<int>(medium_->trackLengths.size()) : 0;
}

// Tracks count from 1, and a number outside the range gives 0. With a start of 2000 and lengths
// 1000, 3000 and 5000, track 3 begins at 2000 + 1000 + 3000 = 6000.
Milliseconds SimMultimediaDevice::TrackPosition(int track) const {
  if (track < 1 || track > Tracks()) return 0;
  const auto& lengths = medium_->trackLengths;
  return std::accumulate(lengths.begin(), lengths.begin() + (track - 1), medium_->start);
}

Milliseconds SimMultimediaDevice::TrackLength(int track) const {
  if (track < 1 || track > Tracks()) return 0;
  return medium_->trackLengths[static_cast<std::size_t>(track - 1)];
}

// Acts as if the running command, play or recording, had reached its target. The sink hears of it
// only at the next DeliverEvents.
void SimMultimediaDevice::FinishPlay() {
  if (!running_) return;
  position_ = runningTo_;
  mode_ = MciMode::Stopped;
  EndRunningCommand(MciNotify::Successful);
}

// The position stays where it was, unlike after FinishPlay.
void SimMultimediaDevice::FailPlay(MciError error) {
  if (!running_) return;
  mode_ = MciMode::Stopped;
  EndRunningCommand(MciNotify::Failure, error);
}

void SimMultimediaDevice::DeliverEvents() {
  while (!pending_.empty()) {
    // Taken off the queue before the sink is called, because the sink may issue commands that
    // queue further completions; the loop delivers those too. Without a sink completions are
    // dropped.
    const Completion completion = pending_.front();
    pending_.pop_front();
    if (sink_) sink_->CommandCompleted(completion.command, completion.notify, completion.error);
  }
}

std::unique_ptr<MultimediaDevice> SimMultimediaSystem::NewDevice() {
  return std::make_unique<SimMultimediaDevice>(*this);
}

SimMultimediaDevice* SimMultimediaSystem::DeviceThatOpened(const std::string& name) const {
  // Searched from the newest device back, so when two have the same name open, the one created
  // last is returned.
  for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
    if ((*it)->IsOpen() && (*it)->OpenedName() == name) return *it;
  }
  return nullptr;
}

}  // namespace tolvane::sim
