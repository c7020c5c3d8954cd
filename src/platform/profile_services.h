// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Initialisation files. A file name without a directory means the file in the
// desktop directory. Section and key names compare without regard to case.
class ProfileServices {
 public:
  virtual ~ProfileServices() = default;

  // With a key: `buffer` receives the value (or the default) cut to fit
  // bufferSize - 1 bytes; returns its length. Without a key: `buffer` receives
  // every key name of the section, each closed by NUL, plus one closing NUL;
  // returns the length without that closing NUL.
  virtual int GetPrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                      std::string_view defaultValue, std::string& buffer,
                                      int bufferSize, std::string_view file) = 0;

  virtual int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                   std::string_view file) = 0;

  // Without a value the key is deleted; without a key the whole section.
  // Returns non-zero on success.
  virtual int WritePrivateProfileString(std::string_view section,
                                        std::optional<std::string_view> key,
                                        std::optional<std::string_view> value,
                                        std::string_view file) = 0;

  // Sequential reading of a text file by the name given, not resolved in the
  // desktop directory; nothing when it cannot be opened.
  virtual std::optional<std::vector<std::string>> ReadTextLines(std::string_view file) = 0;
};

}  // namespace tolvane
