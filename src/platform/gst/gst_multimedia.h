// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cd_disc.h"
#include "platform/multimedia_device.h"

namespace tolvane {

// Audio discs through libcdio (the table of contents) and GStreamer's playbin
// (cdda:// through cdiocddasrc), media files through playbin. GStreamer is
// loaded by the first command that plays: opening a disc reads only its table.
class GstMultimediaSystem final : public MultimediaSystem {
 public:
  struct Options {
    // gst-launch descriptions of the sinks ("fakesink sync=true"); empty ones
    // play on the desktop's default audio sink and in a video window.
    std::string audioSink;
    std::string videoSink;
    // The CD device: a drive's node or a .cue image; empty for the first
    // drive libcdio finds. Asked at each Open of "CDAudio".
    std::function<std::string()> cdDevice;
  };

  explicit GstMultimediaSystem(Options options);
  std::unique_ptr<MultimediaDevice> NewDevice() override;

 private:
  Options options_;
};

}  // namespace tolvane
