// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

enum class ProfileFault {
  kNone,
  kBadName,      // a section, key or value that would not read back as written
  kCannotRead,   // the file or a directory on its way cannot be read
  kNotAFile,     // the name is a directory, a device or a pipe
  kForeignLink,  // a link another user made, or one in another user's directory
  kReadOnly,     // the file's own permissions forbid writing it
  kLocked,       // another writer held the file longer than the wait
  kCannotWrite,  // the directory or the device refused the new file
};

struct ProfileStatus {
  ProfileFault fault = ProfileFault::kNone;
  int error = 0;      // errno, for kCannotRead and kCannotWrite
  std::string where;  // the path the fault concerns
  bool ok() const { return fault == ProfileFault::kNone; }
};

// Profile files on disk, safe for a process whose rights exceed those of the
// file's owner (root editing a user's settings).
//
// Links: a link is followed only when it was made by this process's user or
// by root and lies in a directory one of them owns; any other link could have
// been planted to steer this process's rights elsewhere, and reading or
// writing through it fails with kForeignLink. So a user's own links (dotfiles
// kept elsewhere) work for that user, while root never follows a link inside
// a user's directory.
//
// A missing last name falls back to an existing one that differs only in
// letter case (the program asks for "System.Ini" where the file is System.ini).
struct ProfileFileRead {
  ProfileStatus status;
  bool exists = false;
  std::string bytes;
};

// A missing file, or one in a missing directory, reads as not existing.
ProfileFileRead ReadProfileFile(std::string_view path);

// Given the file's bytes ("" when it does not exist), returns the new bytes,
// or nothing to leave the file as it is.
using ProfileEdit = std::function<std::optional<std::string>(std::string bytes)>;

// Writers of one file take turns: each holds a lock file beside it
// (".NAME.tolvane-lock", removed again on release) from reading to renaming,
// and gives up with kLocked when another holds it longer than `lockWait`.
// The new file is written unnamed, made durable and then renamed over the old
// one; a crash can leave at most a lock file and one hidden copy
// (".NAME.tolvane-XXXXXX"), which the next write removes. The new file keeps
// the old one's owner, group and mode; a file whose mode denies this process
// writing (root: denies its owner writing) is left alone with kReadOnly. A
// directory that cannot hold the lock file cannot hold the new file either:
// writing there fails with kCannotWrite. What root creates in another user's
// directory belongs to that user.
ProfileStatus UpdateProfileFile(std::string_view path, std::chrono::milliseconds lockWait,
                                const ProfileEdit& edit);

}  // namespace tolvane
