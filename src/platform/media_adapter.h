// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/media_catalogue.h"
#include "platform/multimedia_device.h"

namespace tolvane {

// The media framework's adapter, built as a module of its own that the
// program opens on first use, so that a start-up never loads the framework.
class MediaAdapter {
 public:
  virtual ~MediaAdapter() = default;
  // `cdAudioEntry` reads System.ini [mci] "CDAudio", asked at each Open of
  // an audio disc.
  virtual std::unique_ptr<MultimediaSystem> NewMultimediaSystem(
      std::function<std::string()> cdAudioEntry) = 0;
  virtual std::unique_ptr<MediaCatalogueSource> NewMediaCatalogue() = 0;
};

// The module's file name, and the one symbol it exports: a function
// returning the adapter, which lives as long as the module.
inline constexpr const char* kMediaModuleFileName = "tolvane-media.so";
inline constexpr const char* kMediaAdapterEntry = "tolvane_media_adapter";
using MediaAdapterEntry = MediaAdapter* (*)();

}  // namespace tolvane
