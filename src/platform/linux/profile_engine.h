// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_services.h"

namespace tolvane {

// Initialisation files on disk, read afresh on every call and replaced
// atomically on every write. Files are UTF-8 text; a file holding NUL bytes or
// invalid UTF-8 reads as empty and is never rewritten.
//
// Layout rules: names and values lose surrounding blanks and tabs; the first
// '=' separates a key from its value; a line whose first non-blank character is
// ';' is a comment; a header is '[' name ']' with anything after the ']'
// ignored. Lines before the first header, and lines in a section that are
// neither keys nor comments, are ignored but kept when the file is rewritten.
// A section that occurs twice reads as one; the first occurrence of a key wins.
class ProfileEngine final : public ProfileServices {
 public:
  // Bare file names (without '/') are looked up in desktopDirectory.
  explicit ProfileEngine(std::string desktopDirectory);

  int GetPrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                              std::string_view defaultValue, std::string& buffer, int bufferSize,
                              std::string_view file) override;

  int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                           std::string_view file) override;

  // A new key goes after the last non-blank, non-comment line of the first
  // occurrence of its section, so that comments and blank lines that lead into
  // the next section stay in front of it. A new section goes at the end.
  // Deleting removes every line of that key (or every occurrence of that
  // section); deleting what does not exist succeeds without touching the file.
  int WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                std::optional<std::string_view> value,
                                std::string_view file) override;

  // The name is used unchanged (a bare name is relative to the working
  // directory), falling back to a case-insensitive match in its directory.
  // Lines lose a trailing CR, the first line a byte order mark; a file that
  // is not UTF-8 text opens but has no lines.
  std::optional<std::vector<std::string>> ReadTextLines(std::string_view file) override;

  // Section names in file order, as spelled at their first occurrence.
  std::vector<std::string> SectionNames(std::string_view file);

 private:
  std::string ProfilePath(std::string_view file) const;

  std::string desktopDirectory_;
};

}  // namespace tolvane
