// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/media_catalogue.h"

namespace tolvane {

// The device types and file types GStreamer's registry can play here, and
// CDAudio where the machine has a CD drive.
class GstMediaCatalogue final : public MediaCatalogueSource {
 public:
  MediaCatalogue ReadMediaCatalogue() override;
};

// The device type that plays files of this extension ("wav" -> "WaveAudio"),
// by the same rule the catalogue maps them with.
std::string DeviceTypeForExtension(const std::string& extension);

}  // namespace tolvane
