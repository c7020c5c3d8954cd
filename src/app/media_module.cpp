// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/media_module.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "cd_disc.h"

namespace tolvane {

// Opens the media module at its first real use and hides that wait behind a multimedia system and
// a catalogue that can be made without it. The devices of one system share a DeferredSystemState,
// which gets the adapter from the MediaModule and keeps the single MultimediaSystem made from it.
// A DeferredDevice starts closed, may answer the Open of a drive without a disc by itself, and
// hands its work to the module's device as soon as it has made one. The result of loading, good or
// bad, is kept, so a failed load is not tried again.
std::string FirstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as missing and does not
    // throw, so the search goes on to the next candidate.
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return {};
}

MediaModule::MediaModule(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

MediaAdapter* MediaModule::Adapter() {
  if (tried_) return adapter_;
  // Set before the attempt, so that a failure is as final as a success: later calls return the
  // stored pointer, null or not, and the message below is printed once.
  tried_ = true;
  const std::string path = FirstExisting(candidates_);
  if (path.empty()) {
    error_ = std::string("no ") + kMediaModuleFileName + " in";
    // Names the directories searched: candidates "/a/x" and "/b/x" make the text end in "in /a
    // /b".
    for (const std::string& candidate : candidates_)
      error_ += " " + std::filesystem::path(candidate).parent_path().string();
  } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // Never closed: the devices and the catalogue run its code until the end.
    if (auto entry = reinterpret_cast<MediaAdapterEntry>(dlsym(handle, kMediaAdapterEntry))) {
      adapter_ = entry();
    } else {
      error_ = path + " has no " + kMediaAdapterEntry;
    }
  } else {
    // RTLD_NOW resolves the module's functions at once, so one that is undefined fails here with a
    // reason in dlerror(), not later at its first call.
    error_ = dlerror();
  }
  if (!adapter_) std::fprintf(stderr, "tolvane: no media: %s\n", error_.c_str());
  return adapter_;
}

namespace {

// Held through shared_ptr by the system and by each of its devices, so a device may outlive the
// system that made it.
struct DeferredSystemState {
  std::shared_ptr<MediaModule> module;
  std::function<std::string()> cdAudioEntry;
  std::unique_ptr<MultimediaSystem> system;

  // Null while the module has no adapter. Asking again after a failure is cheap, because Adapter()
  // remembers it.
  MultimediaSystem* System() {
    if (!system) {
      if (MediaAdapter* adapter = module->Adapter())
        system = adapter->NewMultimediaSystem(cdAudioEntry);
    }
    return system.get();
  }
  std::string CdDevice(const std::string& fileName) const {
    // The entry is wrapped in a lambda so that it is read only if ResolveCdDevice asks for it.
    return ResolveCdDevice(fileName, [this] { return CdDeviceFromMciEntry(cdAudioEntry()); });
  }
};

// Device type names compare without regard to case, so "cdaudio" takes the CD path as well.
bool IsCdAudio(const std::string& deviceType) {
  return strcasecmp(deviceType.c_str(), "CDAudio") == 0;
}

// Until its first Open it is a closed device; from then on the module's. The
// CD start-up opens the drive at every start and most machines have no disc
// in it: that Open is answered here, from libcdio alone, and the module is
// loaded by the next command.
class DeferredDevice final : public MultimediaDevice {
 public:
  explicit DeferredDevice(std::shared_ptr<DeferredSystemState> state) : state_(std::move(state)) {}

  // The sink is also kept here, because the module's device may not exist yet; Load() passes it
  // on.
  void SetEventSink(MultimediaEvents* sink) override {
    sink_ = sink;
    if (device_) device_->SetEventSink(sink);
  }
  MciError Open(const std::string& deviceType, const std::string& fileName) override {
    // Only an Open on a still closed device looks at the drive. A second Open after an empty one
    // finds emptyDisc_ set and goes to the module, as does any reading other than NoDisc.
    if (!device_ && !emptyDisc_ && IsCdAudio(deviceType)) {
      std::string drive = state_->CdDevice(fileName);
      const DiscReading reading = ReadDisc(drive);
      if (reading.state == DiscState::NoDisc) {
        // Asked before the next line moves drive away; a call in its place in that list would see
        // a moved-from string.
        const bool isDrive = IsDrive(drive);
        emptyDisc_ = EmptyDisc{deviceType, fileName, std::move(drive), isDrive, reading.contents};
        return MciError::None;
      }
    }
    if (!Load()) return MciError::NoDevice;
    return device_->Open(deviceType, fileName);
  }
  MciError Close() override {
    // Nothing is open, so closing succeeds without loading the module.
    if (!device_ && !emptyDisc_) return MciError::None;
    if (!Load()) {
      // Reached only with emptyDisc_ set, since Load() is true once device_ exists. Dropping it
      // leaves the device closed.
      emptyDisc_.reset();
      return MciError::None;
    }
    return device_->Close();
  }
  MciError Play(std::optional<Milliseconds> from, std::optional<Milliseconds> to) override {
    // Loaded() creates device_ if an Open is still held here, so the first branch can use it;
    // Unloaded() only chooses the error. The commands below follow the same pattern.
    return Loaded() ? device_->Play(from, to) : Unloaded();
  }
  MciError Record(std::optional<Milliseconds> from, std::optional<Milliseconds> to) override {
    return Loaded() ? device_->Record(from, to) : Unloaded();
  }
  MciError Pause() override { return Loaded() ? device_->Pause() : Unloaded(); }
  MciError Stop() override { return Loaded() ? device_->Stop() : Unloaded(); }
  MciError Seek(Milliseconds to) override { return Loaded() ? device_->Seek(to) : Unloaded(); }
  MciError Step(int frames) override { return Loaded() ? device_->Step(frames) : Unloaded(); }
  MciError Eject() override { return Loaded() ? device_->Eject() : Unloaded(); }

  // This and the other queries never load the module: they answer from emptyDisc_ until a command
  // has made device_.
  std::string DeviceType() const override {
    if (device_) return device_->DeviceType();
    return emptyDisc_ ? "CDAudio" : "";
  }
  MciMode Mode() const override {
    if (device_) return device_->Mode();
    if (!emptyDisc_) return MciMode::NotOpen;
    return emptyDisc_->contents.Tracks() > 0 ? MciMode::Stopped : MciMode::NotReady;
  }
  MciCapabilities Capabilities() const override {
    if (device_) return device_->Capabilities();
    MciCapabilities capabilities;
    if (emptyDisc_) {
      capabilities.canPlay = capabilities.canPause = emptyDisc_->contents.Tracks() > 0;
      capabilities.canEject = emptyDisc_->isDrive;
      capabilities.hasTracks = true;
    }
    return capabilities;
  }
  // Nothing has played before the module's device exists, so the position is the start.
  Milliseconds Position() const override { return device_ ? device_->Position() : Start(); }
  Milliseconds Start() const override {
    if (device_) return device_->Start();
    return emptyDisc_ && emptyDisc_->contents.Tracks() > 0
               ? emptyDisc_->contents.trackStarts.front()
               : 0;
  }
  Milliseconds Length() const override {
    if (device_) return device_->Length();
    return emptyDisc_ ? emptyDisc_->contents.length : 0;
  }
  int Tracks() const override {
    if (device_) return device_->Tracks();
    return emptyDisc_ ? emptyDisc_->contents.Tracks() : 0;
  }
  Milliseconds TrackPosition(int track) const override {
    if (device_) return device_->TrackPosition(track);
    // Tracks count from 1, so track 1 is trackStarts[0]. The check also covers a closed device:
    // Tracks() is 0 then, and emptyDisc_ is not touched.
    if (track < 1 || track > Tracks()) return 0;
    return emptyDisc_->contents.trackStarts[static_cast<std::size_t>(track - 1)];
  }
  Milliseconds TrackLength(int track) const override {
    if (device_) return device_->TrackLength(track);
    if (track < 1 || track > Tracks()) return 0;
    return emptyDisc_->contents.TrackEnd(track) - TrackPosition(track);
  }

 private:
  // The Open answered here, given to the module's device when it is made.
  struct EmptyDisc {
    std::string deviceType;
    std::string fileName;
    std::string drive;
    bool isDrive;  // asked once: the status updates ask for the capabilities every second
    DiscContents contents;
  };

  // Makes the module's device, opened as this one is. False without the module.
  bool Load() {
    if (device_) return true;
    MultimediaSystem* system = state_->System();
    // emptyDisc_ stays set on this path, which is how Unloaded() can tell a missing module from a
    // device that was never opened.
    if (!system) return false;
    device_ = system->NewDevice();
    // Comes before the Open below, so that events raised by it have a receiver.
    device_->SetEventSink(sink_);
    // The exchange empties emptyDisc_ while the Open is repeated; from here on device_ alone holds
    // the state.
    if (const std::optional<EmptyDisc> opened = std::exchange(emptyDisc_, std::nullopt))
      device_->Open(opened->deviceType, opened->fileName);
    return true;
  }
  // Whether a command goes to the module's device: only once it is open.
  bool Loaded() { return (device_ || emptyDisc_) && Load(); }
  // NotOpen when there was no Open to act on, NoDevice when one was answered here but the module
  // would not load.
  MciError Unloaded() const { return emptyDisc_ ? MciError::NoDevice : MciError::NotOpen; }

  std::shared_ptr<DeferredSystemState> state_;
  MultimediaEvents* sink_ = nullptr;
  std::unique_ptr<MultimediaDevice> device_;
  std::optional<EmptyDisc> emptyDisc_;
};

class DeferredMultimediaSystem final : public MultimediaSystem {
 public:
  explicit DeferredMultimediaSystem(std::shared_ptr<DeferredSystemState> state)
      : state_(std::move(state)) {}
  // Does not touch the module, so devices can be made freely at start-up.
  std::unique_ptr<MultimediaDevice> NewDevice() override {
    return std::make_unique<DeferredDevice>(state_);
  }

 private:
  std::shared_ptr<DeferredSystemState> state_;
};

class DeferredMediaCatalogue final : public MediaCatalogueSource {
 public:
  explicit DeferredMediaCatalogue(std::shared_ptr<MediaModule> module)
      : module_(std::move(module)) {}
  MediaCatalogue ReadMediaCatalogue() override {
    MediaAdapter* adapter = module_->Adapter();
    if (!adapter) return {};
    return adapter->NewMediaCatalogue()->ReadMediaCatalogue();
  }

 private:
  std::shared_ptr<MediaModule> module_;
};

}  // namespace

std::unique_ptr<MultimediaSystem> NewDeferredMultimediaSystem(
    std::shared_ptr<MediaModule> module, std::function<std::string()> cdAudioEntry) {
  auto state = std::make_shared<DeferredSystemState>();
  state->module = std::move(module);
  state->cdAudioEntry = std::move(cdAudioEntry);
  return std::make_unique<DeferredMultimediaSystem>(std::move(state));
}

// Give the same module to this and to NewDeferredMultimediaSystem, and it is loaded at most once
// for both.
std::shared_ptr<MediaCatalogueSource> NewDeferredMediaCatalogue(
    std::shared_ptr<MediaModule> module) {
  return std::make_shared<DeferredMediaCatalogue>(std::move(module));
}

}  // namespace tolvane
