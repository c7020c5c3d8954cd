// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the media module (tolvane-media.so).
#include "gst_media_catalogue.h"
#include "gst_multimedia.h"
#include "platform/media_adapter.h"

namespace tolvane {
namespace {

// Gives the rest of the program its multimedia system and its media catalogue through one adapter
// object, which the exported C function hands out.
class GstMediaAdapter final : public MediaAdapter {
 public:
  std::unique_ptr<MultimediaSystem> NewMultimediaSystem(
      std::function<std::string()> cdAudioEntry) override {
    GstMultimediaSystem::Options options;
    // Asks for the entry whenever the option is called, not once here.
    options.cdDevice = [entry = std::move(cdAudioEntry)] { return CdDeviceFromMciEntry(entry()); };
    return std::make_unique<GstMultimediaSystem>(std::move(options));
  }
  std::unique_ptr<MediaCatalogueSource> NewMediaCatalogue() override {
    return std::make_unique<GstMediaCatalogue>();
  }
};

}  // namespace
}  // namespace tolvane

extern "C" __attribute__((visibility("default"))) tolvane::MediaAdapter* tolvane_media_adapter() {
  // Built on the first call and owned by the module, so callers must not delete it.
  static tolvane::GstMediaAdapter adapter;
  return &adapter;
}
