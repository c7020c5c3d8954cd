// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tolvane {

// One multimedia device of the kind the player controls drive.
class MultimediaDevice {
 public:
  virtual ~MultimediaDevice() = default;
  // Returns false when the device cannot be opened; `fileName` may be empty for a disc.
  virtual bool Open(const std::string& deviceType, const std::string& fileName) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

}  // namespace tolvane
