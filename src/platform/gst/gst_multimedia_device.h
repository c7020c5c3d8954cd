// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cd_disc.h"
#include "gst_multimedia.h"
#include "playbin.h"

namespace tolvane {

class GstMultimediaDevice final : public MultimediaDevice {
 public:
  explicit GstMultimediaDevice(const GstMultimediaSystem::Options& options);
  ~GstMultimediaDevice() override;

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

  std::string DeviceType() const override { return deviceType_; }
  MciMode Mode() const override { return mode_; }
  MciCapabilities Capabilities() const override;
  Milliseconds Position() const override;
  Milliseconds Start() const override;
  Milliseconds Length() const override;
  int Tracks() const override;
  Milliseconds TrackPosition(int track) const override;
  Milliseconds TrackLength(int track) const override;

 private:
  enum class Medium { None, Disc, File };

  MciError OpenDisc(const std::string& device);
  MciError OpenFile(const std::string& deviceType, const std::string& fileName);
  // Makes the playbin on first use, loading GStreamer with it.
  bool EnsurePlaybin();
  // Starts the disc's track holding `from`, to stop at `to` or its end.
  MciError PlayDiscFrom(Milliseconds from);
  MciError PlayFileFrom(Milliseconds from);
  void OnPlaybinEvent(const PlaybinEvent& event);
  // Ends the running Play, if one runs, with `notify`, delivered later.
  void EndPlay(MciNotify notify, MciError error = MciError::None);
  // Keeps the position of a pipeline about to stop.
  void HoldPosition();

  GstMultimediaSystem::Options options_;
  MultimediaEvents* sink_ = nullptr;
  Medium medium_ = Medium::None;
  std::string deviceType_;
  MciMode mode_ = MciMode::NotOpen;
  // The disc: its device (drive or image) and table; the track playbin holds.
  std::string discDevice_;
  // Asked once at Open: the status ticks ask Capabilities every second.
  bool discIsDrive_ = false;
  DiscContents disc_;
  int loadedTrack_ = 0;
  // The file: its URI and length.
  std::string fileUri_;
  Milliseconds fileLength_ = 0;
  bool hasVideo_ = false;
  // Where the device stands while no stream runs.
  Milliseconds position_ = 0;
  // The running Play's end.
  std::optional<Milliseconds> playTo_;
  std::unique_ptr<Playbin> playbin_;
  // Completions go out from the event loop, never from inside a command.
  QObject notifier_;
};

}  // namespace tolvane
