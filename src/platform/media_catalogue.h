// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
// framework and its registry): asked only when the desktop directory's files
// lack the sections it fills.
class MediaCatalogueSource {
 public:
  virtual ~MediaCatalogueSource() = default;
  virtual MediaCatalogue ReadMediaCatalogue() = 0;
};

}  // namespace tolvane
