// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile_services.h"
#include "profile_file.h"

namespace tolvane {

// Initialisation files on disk, read afresh on every call and replaced
// atomically on every write (see profile_file.h for links, locking, modes).
//
// Files are read as bytes: bytes that are not UTF-8 (a Latin-1 comment, a
// NUL) are kept as they are, and a rewrite keeps every line it does not change
// byte for byte. A file that starts with a UTF-16 byte order mark is read as
// UTF-16 and written back as such; names and values then pass as UTF-8.
//
// Layout rules: lines end with LF or CR LF, or with CR in a file that has no
// LF at all; names and values lose surrounding blanks and tabs; the first '='
// separates a key from its value; a line whose first non-blank character is
// ';' is a comment; a header is '[' name ']' with anything after the ']'
// ignored. Lines before the first header, and lines in a section that are
// neither keys nor comments, are ignored but kept when the file is rewritten.
// Of sections that occur more than once only the first counts; within it the
// first occurrence of a key wins.
class ProfileEngine final : public ProfileServices {
 public:
  static constexpr std::chrono::milliseconds kLockWait{5000};

  // Bare file names (without '/') are looked up in desktopDirectory. Writers
  // wait up to lockWait for one another.
  explicit ProfileEngine(std::string desktopDirectory,
                         std::chrono::milliseconds lockWait = kLockWait);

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

  // WritePrivateProfileString, telling why a write failed. Names and values
  // that would not read back as written are refused with kBadName: line
  // breaks, NULs, bytes that are not UTF-8, ']' in a section, '=' in a key or
  // a key starting with '[' or ';'.
  ProfileStatus WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                                   std::optional<std::string_view> value, std::string_view file);

  // The entries written into `section` as WriteProfileString writes them one
  // after another, in one replacement of the file: one lock and one flush to
  // disk for a whole section. A name or value that WriteProfileString would
  // refuse refuses them all, the file untouched.
  ProfileStatus WriteProfileSection(std::string_view section,
                                    const std::vector<std::pair<std::string, std::string>>& entries,
                                    std::string_view file);

  // Whether reading `file` sees its contents; a missing file reads as empty.
  ProfileStatus CheckReadable(std::string_view file);

  // The name is used unchanged (a bare name is relative to the working
  // directory), falling back to a case-insensitive match in its directory.
  // Lines lose their line ending, the first line a byte order mark.
  std::optional<std::vector<std::string>> ReadTextLines(std::string_view file) override;

  // Section names in file order, as spelled at their first occurrence.
  std::vector<std::string> SectionNames(std::string_view file);

 private:
  std::string ProfilePath(std::string_view file) const;

  std::string desktopDirectory_;
  std::chrono::milliseconds lockWait_;
};

}  // namespace tolvane
