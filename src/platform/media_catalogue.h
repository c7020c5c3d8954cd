// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

// What this machine can play, in the terms of the desktop directory's files.
struct MediaCatalogue {
  // System.ini [mci]: device type -> the driver that serves it, in file order.
  std::vector<std::pair<std::string, std::string>> devices;
  // Win.ini [mci extensions]: file extension -> device type, in file order.
  std::vector<std::pair<std::string, std::string>> extensions;
};

// Looks at the media framework and the machine's drives. Costly (it loads the
// framework and its registry): read in a process of its own, never the strip's.
class MediaCatalogueSource {
 public:
  virtual ~MediaCatalogueSource() = default;
  virtual MediaCatalogue ReadMediaCatalogue() = 0;
};

// Gathers the catalogue away from the strip, which goes on meanwhile.
// Started once. `done` runs once, on the UI thread, with what was found:
// empty when nothing could be found out. Destroying the probe first cancels
// it, and `done` never runs.
class MediaCatalogueProbe {
 public:
  virtual ~MediaCatalogueProbe() = default;
  virtual void Start(std::function<void(MediaCatalogue)> done) = 0;
};

}  // namespace tolvane
