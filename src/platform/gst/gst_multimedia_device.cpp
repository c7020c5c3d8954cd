// SPDX-License-Identifier: GPL-3.0-or-later
#include "gst_multimedia_device.h"

#include <gst/gst.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "gst_media_catalogue.h"

namespace tolvane {

namespace {

// Plays one medium at a time, an audio disc or a media file, behind a set of MCI-style commands.
// Open() picks the kind of medium and fills the state that the other commands check first; Play()
// then loads and seeks the playbin, and OnPlaybinEvent() carries a disc from track to track or
// finishes the play. Positions are milliseconds from the start of the whole medium, while playbin
// counts within the loaded track or file. playTo_ holds a value while a play is under way, and
// EndPlay() clears it and reports the outcome once.
constexpr const char* kCdAudio = "CDAudio";

// Ignores case, so "cdaudio" matches too; with both ends given, a mere prefix does not.
bool IsCdAudio(const std::string& deviceType) {
  return std::equal(deviceType.begin(), deviceType.end(), std::string_view(kCdAudio).begin(),
                    std::string_view(kCdAudio).end(), [](char a, char b) {
                      // tolower() is undefined for negative values, which a plain char may hold.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// Gives an empty string when no URI can be made of the name.
std::string FileUri(const std::string& fileName) {
  gchar* uri = gst_filename_to_uri(fileName.c_str(), nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

std::string DiscTrackUri(const std::string& device, int track) {
  return "cdda://" + device + "#" + std::to_string(track);
}

}  // namespace

GstMultimediaSystem::GstMultimediaSystem(Options options) : options_(std::move(options)) {}

std::unique_ptr<MultimediaDevice> GstMultimediaSystem::NewDevice() {
  return std::make_unique<GstMultimediaDevice>(options_);
}

GstMultimediaDevice::GstMultimediaDevice(const GstMultimediaSystem::Options& options)
    : options_(options) {}

// Unlike Close(), this reports no aborted play; calls still queued on notifier_ are dropped with
// it.
GstMultimediaDevice::~GstMultimediaDevice() = default;

MciError GstMultimediaDevice::Open(const std::string& deviceType, const std::string& fileName) {
  // The old medium goes first, so a failed Open leaves the device closed rather than on its former
  // medium.
  Close();
  if (IsCdAudio(deviceType)) {
    return OpenDisc(ResolveCdDevice(fileName, options_.cdDevice));
  }
  return OpenFile(deviceType, fileName);
}

// A missing disc is no error here: the device opens as NotReady with no tracks, and Play() and
// Seek() answer NoMedia. A busy drive leaves it closed.
MciError GstMultimediaDevice::OpenDisc(const std::string& device) {
  const DiscReading reading = ReadDisc(device);
  if (reading.state == DiscState::Busy) return MciError::DeviceInUse;
  medium_ = Medium::Disc;
  deviceType_ = kCdAudio;
  discDevice_ = device;
  discIsDrive_ = IsDrive(device);
  disc_ = reading.contents;
  // Start() reads medium_ and disc_, so both must be set by now.
  position_ = Start();
  mode_ = disc_.Tracks() > 0 ? MciMode::Stopped : MciMode::NotReady;
  return MciError::None;
}

MciError GstMultimediaDevice::OpenFile(const std::string& deviceType, const std::string& fileName) {
  // A directory can pass the access check, hence the second test for a regular file.
  if (fileName.empty() || access(fileName.c_str(), R_OK) != 0 ||
      !std::filesystem::is_regular_file(fileName)) {
    return MciError::FileNotFound;
  }
  if (!EnsurePlaybin()) return MciError::NoDevice;
  const std::string uri = FileUri(fileName);
  if (const auto failure = playbin_->Load(uri)) {
    return failure->missingDecoder ? MciError::NoDevice : MciError::UnsupportedFile;
  }
  medium_ = Medium::File;
  fileUri_ = uri;
  fileLength_ = playbin_->Duration().value_or(0);
  hasVideo_ = playbin_->HasVideo();
  const std::string extension = std::filesystem::path(fileName).extension().string();
  // The caller's type wins. Otherwise the extension decides, without its dot: ".wav" is looked up
  // as "wav" and gives "WaveAudio".
  deviceType_ = !deviceType.empty() ? deviceType
                : extension.empty() ? DeviceTypeForExtension(extension)
                                    : DeviceTypeForExtension(extension.substr(1));
  position_ = 0;
  mode_ = MciMode::Stopped;
  return MciError::None;
}

// Creates the playbin at first need, so opening a disc does not start GStreamer.
bool GstMultimediaDevice::EnsurePlaybin() {
  if (playbin_) return true;
  if (!EnsureGstreamer()) return false;
  playbin_ =
      std::make_unique<Playbin>(Playbin::Sinks{options_.audioSink, options_.videoSink},
                                [this](const PlaybinEvent& event) { OnPlaybinEvent(event); });
  return true;
}

MciError GstMultimediaDevice::Close() {
  // Has to come while playTo_ is still set, or the running play would end without a report.
  EndPlay(MciNotify::Aborted);
  playbin_.reset();
  medium_ = Medium::None;
  deviceType_.clear();
  mode_ = MciMode::NotOpen;
  discDevice_.clear();
  discIsDrive_ = false;
  disc_ = {};
  loadedTrack_ = 0;
  fileUri_.clear();
  fileLength_ = 0;
  hasVideo_ = false;
  position_ = 0;
  return MciError::None;
}

MciError GstMultimediaDevice::Play(std::optional<Milliseconds> from,
                                   std::optional<Milliseconds> to) {
  if (medium_ == Medium::None) return MciError::NotOpen;
  if (medium_ == Medium::Disc && disc_.Tracks() == 0) return MciError::NoMedia;
  // A position equal to Length() is in range. The check comes before the running play is touched,
  // so a refused Play leaves that one going.
  const Milliseconds start = from.value_or(Position());
  if (start < Start() || start > Length() || (to && (*to < Start() || *to > Length()))) {
    return MciError::OutOfRange;
  }
  // Must precede the new playTo_, because EndPlay() clears it.
  if (mode_ == MciMode::Playing) EndPlay(MciNotify::Superseded);
  // A paused play continues where the pipeline stands only if neither end is given; otherwise it
  // is positioned anew.
  const bool resumes = mode_ == MciMode::Paused && !from && !to && playbin_;
  playTo_ = to.value_or(Length());
  if (resumes) {
    if (!playbin_->Play()) return MciError::HardwareFailure;
    mode_ = MciMode::Playing;
    return MciError::None;
  }
  // Also taken when `from` lies past `to`, or when a plain Play follows a Seek to the end.
  if (start >= *playTo_) {
    // Nothing to play: done at once, as a player that reached the end.
    position_ = start;
    EndPlay(MciNotify::Successful);
    mode_ = MciMode::Stopped;
    return MciError::None;
  }
  const MciError error = medium_ == Medium::Disc ? PlayDiscFrom(start) : PlayFileFrom(start);
  if (error != MciError::None) {
    // The caller learns of the failure from the return value, so no notification is sent.
    playTo_.reset();
    return error;
  }
  mode_ = MciMode::Playing;
  return MciError::None;
}

// Needs playTo_ set. With tracks starting at 0 and 180000 and a lead-out at 400000, playing from
// 200000 to 250000 loads track 2, seeks to 20000 and stops at 70000 within it.
MciError GstMultimediaDevice::PlayDiscFrom(Milliseconds from) {
  if (!EnsurePlaybin()) return MciError::HardwareFailure;
  const int track = disc_.TrackAt(from);
  const Milliseconds trackStart = TrackPosition(track);
  if (const auto failure = playbin_->Load(DiscTrackUri(discDevice_, track))) {
    loadedTrack_ = 0;
    return MciError::HardwareFailure;
  }
  loadedTrack_ = track;
  const Milliseconds trackEnd = disc_.TrackEnd(track);
  // Without a stop the track runs out, and OnPlaybinEvent() then decides whether another follows.
  const std::optional<Milliseconds> stop =
      *playTo_ < trackEnd ? std::optional(*playTo_ - trackStart) : std::nullopt;
  if (!playbin_->Seek(from - trackStart, stop) || !playbin_->Play()) {
    return MciError::HardwareFailure;
  }
  return MciError::None;
}

MciError GstMultimediaDevice::PlayFileFrom(Milliseconds from) {
  if (!EnsurePlaybin()) return MciError::HardwareFailure;
  // A stream that ended (or was never loaded here) starts again from its file.
  if (!playbin_->Position()) {
    if (playbin_->Load(fileUri_)) return MciError::HardwareFailure;
  }
  const std::optional<Milliseconds> stop =
      *playTo_ < fileLength_ ? std::optional(*playTo_) : std::nullopt;
  if (!playbin_->Seek(from, stop) || !playbin_->Play()) return MciError::HardwareFailure;
  return MciError::None;
}

MciError GstMultimediaDevice::Record(std::optional<Milliseconds>, std::optional<Milliseconds>) {
  return medium_ == Medium::None ? MciError::NotOpen : MciError::NotSupported;
}

MciError GstMultimediaDevice::Pause() {
  if (medium_ == Medium::None) return MciError::NotOpen;
  if (mode_ != MciMode::Playing) return MciError::None;
  // Taken first, while Position() can still ask the running pipeline.
  HoldPosition();
  if (playbin_) playbin_->Pause();
  EndPlay(MciNotify::Aborted);
  mode_ = MciMode::Paused;
  return MciError::None;
}

// Keeps the place reached, so a later Play without `from` starts there, but through a fresh seek
// instead of a resume.
MciError GstMultimediaDevice::Stop() {
  if (medium_ == Medium::None) return MciError::NotOpen;
  if (mode_ == MciMode::Playing || mode_ == MciMode::Paused) {
    HoldPosition();
    if (playbin_) playbin_->Pause();
    EndPlay(MciNotify::Aborted);
    mode_ = MciMode::Stopped;
  }
  return MciError::None;
}

// Ends a running or paused play and leaves the device stopped at the target.
MciError GstMultimediaDevice::Seek(Milliseconds to) {
  if (medium_ == Medium::None) return MciError::NotOpen;
  if (medium_ == Medium::Disc && disc_.Tracks() == 0) return MciError::NoMedia;
  if (to < Start() || to > Length()) return MciError::OutOfRange;
  if (mode_ == MciMode::Playing || mode_ == MciMode::Paused) {
    if (playbin_) playbin_->Pause();
    EndPlay(MciNotify::Aborted);
  }
  // A disc's next Play loads the track it needs; a file stays loaded, paused
  // at the target, so its picture shows there.
  if (medium_ == Medium::Disc) {
    if (playbin_) playbin_->Unload();
    loadedTrack_ = 0;
  } else if (playbin_ && playbin_->Position()) {
    playbin_->Seek(to, std::nullopt);
  }
  position_ = to;
  mode_ = MciMode::Stopped;
  return MciError::None;
}

MciError GstMultimediaDevice::Step(int) {
  return medium_ == Medium::None ? MciError::NotOpen : MciError::NotSupported;
}

MciError GstMultimediaDevice::Eject() {
  if (medium_ == Medium::None) return MciError::NotOpen;
  if (medium_ != Medium::Disc || !discIsDrive_) return MciError::NotSupported;
  EndPlay(MciNotify::Aborted);
  // Lets go of the pipeline before the tray is asked to open.
  playbin_.reset();
  loadedTrack_ = 0;
  if (!EjectDrive(discDevice_)) return MciError::HardwareFailure;
  // The medium stays open but without tracks, so Play() answers NoMedia until the next Open()
  // reads a table.
  disc_ = {};
  position_ = 0;
  mode_ = MciMode::DoorOpen;
  return MciError::None;
}

MciCapabilities GstMultimediaDevice::Capabilities() const {
  MciCapabilities capabilities;
  if (medium_ == Medium::Disc) {
    capabilities.canPlay = capabilities.canPause = disc_.Tracks() > 0;
    capabilities.canEject = discIsDrive_;
    capabilities.hasTracks = true;
  } else if (medium_ == Medium::File) {
    capabilities.canPlay = capabilities.canPause = true;
  }
  return capabilities;
}

// Adds the loaded track's start: 5000 into a track that starts at 180000 gives 185000. If playbin
// has no position, the last one held is used.
Milliseconds GstMultimediaDevice::Position() const {
  if (mode_ != MciMode::Playing && mode_ != MciMode::Paused) return position_;
  const std::optional<Milliseconds> within = playbin_ ? playbin_->Position() : std::nullopt;
  if (!within) return position_;
  const Milliseconds base = medium_ == Medium::Disc ? TrackPosition(loadedTrack_) : 0;
  return std::clamp(base + *within, Start(), Length());
}

Milliseconds GstMultimediaDevice::Start() const {
  return medium_ == Medium::Disc && disc_.Tracks() > 0 ? disc_.trackStarts.front() : 0;
}

// The end position, not the playing time: a disc's first track may start after 0.
Milliseconds GstMultimediaDevice::Length() const {
  return medium_ == Medium::Disc ? disc_.length : fileLength_;
}

int GstMultimediaDevice::Tracks() const {
  return medium_ == Medium::Disc ? disc_.Tracks() : medium_ == Medium::File ? 1 : 0;
}

// A number out of range gives 0, which Position() relies on while loadedTrack_ is 0.
Milliseconds GstMultimediaDevice::TrackPosition(int track) const {
  if (track < 1 || track > Tracks()) return 0;
  return medium_ == Medium::Disc ? disc_.trackStarts[static_cast<std::size_t>(track - 1)] : 0;
}

Milliseconds GstMultimediaDevice::TrackLength(int track) const {
  if (track < 1 || track > Tracks()) return 0;
  return medium_ == Medium::Disc ? disc_.TrackEnd(track) - TrackPosition(track) : fileLength_;
}

// Call it before mode_ changes or the stream is unloaded; afterwards Position() just returns the
// old value.
void GstMultimediaDevice::HoldPosition() { position_ = Position(); }

void GstMultimediaDevice::OnPlaybinEvent(const PlaybinEvent& event) {
  // Drops events that arrive after a play has already been ended, for instance by Stop().
  if (mode_ != MciMode::Playing || !playTo_) return;
  if (event.kind == PlaybinEvent::Kind::Error) {
    HoldPosition();
    if (playbin_) playbin_->Unload();
    loadedTrack_ = 0;
    EndPlay(MciNotify::Failure, MciError::HardwareFailure);
    mode_ = MciMode::Stopped;
    return;
  }
  // The stream of one track ended: the disc plays on into the next while the
  // end lies beyond, as a drive would.
  if (medium_ == Medium::Disc && loadedTrack_ < disc_.Tracks() &&
      *playTo_ > disc_.TrackEnd(loadedTrack_)) {
    // A track's end is the next one's start, so this loads the next track. playTo_ stays set, and
    // the whole run over several tracks gives one notification.
    if (PlayDiscFrom(disc_.TrackEnd(loadedTrack_)) == MciError::None) return;
    EndPlay(MciNotify::Failure, MciError::HardwareFailure);
    mode_ = MciMode::Stopped;
    return;
  }
  // Must be read before EndPlay() clears it.
  position_ = *playTo_;
  // The stream is over; the next Play loads it again.
  if (playbin_) playbin_->Unload();
  loadedTrack_ = 0;
  EndPlay(MciNotify::Successful);
  mode_ = MciMode::Stopped;
}

void GstMultimediaDevice::EndPlay(MciNotify notify, MciError error) {
  // Makes a second call harmless: one Play gives at most one notification.
  if (!playTo_) return;
  playTo_.reset();
  if (!sink_) return;
  // Queued, so the sink is called after the current command has returned and mode_ is up to date.
  QMetaObject::invokeMethod(
      &notifier_,
      [this, notify, error] {
        // The sink may have been taken away while the call waited.
        if (sink_) sink_->CommandCompleted(MciCommand::Play, notify, error);
      },
      Qt::QueuedConnection);
}

}  // namespace tolvane
