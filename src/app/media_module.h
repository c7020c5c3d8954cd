// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media_adapter.h"
#include "platform/media_catalogue.h"
#include "platform/multimedia_device.h"

namespace tolvane {

// The first of `candidates` that exists; empty when none does. The build
// tree puts the media files beside the program, an installation elsewhere.
std::string FirstExisting(const std::vector<std::string>& candidates);

// Opens the media module at its first use, from the first of `candidates`
// that exists. A module that cannot be opened leaves the program without
// media: every Open answers NoDevice, the catalogue is empty, and the reason
// is written to stderr once.
class MediaModule {
 public:
  explicit MediaModule(std::vector<std::string> candidates);

  // Null when the module cannot be opened; Error() says why.
  MediaAdapter* Adapter();
  const std::string& Error() const { return error_; }

 private:
  std::vector<std::string> candidates_;
  bool tried_ = false;
  MediaAdapter* adapter_ = nullptr;
  std::string error_;
};

// A multimedia system and a catalogue that open `module` only when a device
// is opened or the catalogue is read.
std::unique_ptr<MultimediaSystem> NewDeferredMultimediaSystem(
    std::shared_ptr<MediaModule> module, std::function<std::string()> cdAudioEntry);
std::shared_ptr<MediaCatalogueSource> NewDeferredMediaCatalogue(
    std::shared_ptr<MediaModule> module);

}  // namespace tolvane
