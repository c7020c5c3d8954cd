// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <thread>
#include <utility>

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

// One Walker counts links across the whole resolution, so 40 may be followed and the 41st ends in
// ELOOP. That is what stops links that point at each other.
constexpr int kMaxSymlinkHops = 40;
// How often a name may change under us (a link appearing where a file was)
// before we stop trying.
constexpr int kMaxAttempts = 8;
// Used when the mask cannot be read from /proc; a new file then gets 0666 & ~022 = 0644.
constexpr mode_t kUsualUmask = 022;
// Anyone who may write the file must be able to open its lock file.
constexpr mode_t kLockFileMode = 0644;
// Lock and temporary names are both "." + file name + this tag + an ending, so for app.ini the
// lock is .app.ini.tolvane-lock. They sit in the target's own directory, which the final rename
// needs because it cannot cross filesystems.
constexpr std::string_view kOurTag = ".tolvane-";
constexpr std::string_view kLockTag = "lock";
// Must differ from the length of kLockTag. With 6 against the 4 letters of "lock", IsTemporaryTag
// rejects the lock file's name, and the stale-file cleanup leaves the lock it runs under in place.
constexpr std::size_t kTemporaryTagLength = 6;
constexpr int kTemporaryNameTries = 100;
// The pause doubles after each failed try up to the longest one: 1, 2, 4, 8, 16, 32, then 50 ms
// from there on.
constexpr auto kFirstLockPause = std::chrono::milliseconds(1);
constexpr auto kLongestLockPause = std::chrono::milliseconds(50);

// Sole owner of one descriptor, with -1 standing for none. Moving empties the source, so a
// descriptor is closed once; early returns throughout this code rely on the destructor to close
// what they leave open.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep -1.
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  // Lends the descriptor; the caller must not close it or use it after this object is gone.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Reports a failed close, which can be where a delayed write error shows.
  bool Close() { return close(std::exchange(fd_, -1)) == 0; }

 private:
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// An error of 0 means the fault was decided here and not by a failed system call.
ProfileStatus Fault(ProfileFault fault, std::string where, int error = 0) {
  return ProfileStatus{fault, error, std::move(where)};
}

// ENOTDIR counts as missing too: if "a" is a plain file, "a/b.ini" cannot exist, so a read of it
// yields an empty result and not an error.
bool IsMissing(const ProfileStatus& status) {
  return status.fault == ProfileFault::kCannotRead &&
         (status.error == ENOENT || status.error == ENOTDIR);
}

std::string Joined(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path(directory);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// Empty parts and "." are dropped, while ".." is kept for the walk to resolve against the real
// directory. "/a//./b/../c/" gives a, b, .., c, so a leading or trailing slash leaves no trace and
// callers must test for an absolute path themselves.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

bool OwnedByUsOrRoot(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Someone else's link, or any link in someone else's directory, may have been
// planted to make this process write where its owner could not.
bool MayFollow(const struct stat& directory, const struct stat& link) {
  return OwnedByUsOrRoot(directory.st_uid) && OwnedByUsOrRoot(link.st_uid);
}

// What root makes in another user's directory is that user's, so that their
// own programs can still write it.
void GiveToDirectoryOwner(int fd, const struct stat& directory) {
  // The result is ignored on purpose: failing to hand the file over does not stop the write. For a
  // non-root process, or a directory owned by root, nothing changes.
  if (geteuid() == 0 && directory.st_uid != 0) {
    static_cast<void>(fchown(fd, directory.st_uid, directory.st_gid));
  }
}

void GiveEntryToDirectoryOwner(int directoryFd, const std::string& name,
                               const struct stat& directory) {
  if (geteuid() == 0 && directory.st_uid != 0) {
    // AT_SYMLINK_NOFOLLOW makes this change the entry itself, so a link standing under that name
    // does not pass the new owner on to its target.
    static_cast<void>(fchownat(directoryFd, name.c_str(), directory.st_uid, directory.st_gid,
                               AT_SYMLINK_NOFOLLOW));
  }
}

// The text of the link open as `linkFd`; errno tells why there is none.
std::optional<std::string> LinkText(int linkFd) {
  // readlinkat cuts a long target short without an error and adds no terminator. A result that
  // fills the buffer may therefore be truncated and is refused as ENAMETOOLONG.
  std::string target(PATH_MAX, '\0');
  // The empty path reads the link behind the descriptor itself, so the text belongs to the very
  // link whose owner was checked, even if the name has been replaced since.
  const ssize_t length = readlinkat(linkFd, "", target.data(), target.size());
  if (length < 0) return std::nullopt;
  if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// A directory, and one name in it that is not resolved yet.
struct Location {
  UniqueFd directory;  // O_PATH
  // Taken from the same descriptor as `directory`. Its owner decides whether links here may be
  // followed and who receives the files root creates here.
  struct stat directoryInfo {};
  std::string directoryShown;  // the directory's path as walked, for messages
  // One component without a slash, and never "..", so that openat with it stays inside
  // `directory`.
  std::string name;

  std::string Shown() const { return Joined(directoryShown, name); }
  std::string ShownEntry(std::string_view entry) const { return Joined(directoryShown, entry); }
};

// Resolves paths one component at a time, from directory descriptors, so that
// no link is followed without being judged first.
class Walker {
 public:
  explicit Walker(bool createDirectories) : createDirectories_(createDirectories) {}

  // The location of `path`'s last component: its directory is reached, the
  // name itself may be missing. A link there is followed only as MayFollow
  // allows.
  ProfileStatus Resolve(std::string_view path, Location& out) {
    if (ProfileStatus status = WalkToLast(AT_FDCWD, "", path, out); !status.ok()) return status;
    // The fallback is tried at most once, and not after an entry has been found. A link's target
    // must therefore exist exactly as spelled, and a match that vanishes again cannot keep the
    // loop going.
    bool caseFallbackAllowed = true;
    for (;;) {
      // O_PATH with O_NOFOLLOW opens a link itself instead of failing on it, and needs no read
      // permission on the file. The fstat and readlinkat that follow then concern one and the same
      // object.
      UniqueFd entry(
          openat(out.directory.get(), out.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!entry.valid()) {
        if (errno != ENOENT) return Fault(ProfileFault::kCannotRead, out.Shown(), errno);
        if (caseFallbackAllowed) {
          caseFallbackAllowed = false;
          if (std::optional<std::string> match = OtherCaseMatch(out)) {
            // The spelling found on disk replaces the requested one, so a write updates win.ini
            // when WIN.INI was asked for instead of adding a second file.
            out.name = std::move(*match);
            continue;
          }
        }
        // A missing last name is still a success: the directory is known, which is what a writer
        // needs to create the file.
        return {};
      }
      caseFallbackAllowed = false;
      struct stat info {};
      if (fstat(entry.get(), &info) != 0) {
        return Fault(ProfileFault::kCannotRead, out.Shown(), errno);
      }
      if (!S_ISLNK(info.st_mode)) return {};
      std::optional<std::string> target;
      if (ProfileStatus status = Follow(out, entry.get(), info, target); !status.ok()) {
        return status;
      }
      Location next;
      // A relative target starts from the directory that holds the link, not from the working
      // directory. The result goes into `next` because `out` still supplies the starting
      // descriptor and path during the walk.
      if (ProfileStatus status = WalkToLast(out.directory.get(), out.directoryShown, *target, next);
          !status.ok()) {
        return status;
      }
      out = std::move(next);
    }
  }

 private:
  ProfileStatus Follow(const Location& at, int linkFd, const struct stat& link,
                       std::optional<std::string>& target) {
    // The owner check comes before the link is read. `at` must describe the directory that
    // contains the link, since both owners count.
    if (!MayFollow(at.directoryInfo, link)) return Fault(ProfileFault::kForeignLink, at.Shown());
    if (++hops_ > kMaxSymlinkHops) return Fault(ProfileFault::kCannotRead, at.Shown(), ELOOP);
    target = LinkText(linkFd);
    if (!target) return Fault(ProfileFault::kCannotRead, at.Shown(), errno);
    return {};
  }

  // Opens every directory of `path` but the last name, from `start` (or "/").
  ProfileStatus WalkToLast(int start, std::string_view startShown, std::string_view path,
                           Location& out) {
    const bool absolute = path.starts_with('/');
    std::string shown = absolute ? "/" : std::string(startShown);
    // An absolute path ignores `start`. Opening "." gives this walk a descriptor of its own, which
    // also works when `start` is AT_FDCWD.
    UniqueFd current(absolute ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                              : openat(start, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return Fault(ProfileFault::kCannotRead, shown, errno);
    struct stat currentInfo {};
    if (fstat(current.get(), &currentInfo) != 0) {
      return Fault(ProfileFault::kCannotRead, shown, errno);
    }
    std::deque<std::string> parts = Components(path);
    // Paths such as "", "/" and "." have no last name to work on.
    if (parts.empty()) return Fault(ProfileFault::kNotAFile, shown);
    // `parts` is a queue of what is still to be walked, and the loop stops with the last name left
    // in it, unopened. Links push their target's components onto the front, so the length can grow
    // as well as shrink.
    while (parts.size() > 1) {
      const std::string part = std::move(parts.front());
      parts.pop_front();
      const std::string partShown = Joined(shown, part);
      UniqueFd next;
      if (part == "..") {
        // The kernel resolves ".." from the directory actually reached, so after a link it leads
        // to the parent of the link's target. Cutting the last name off the shown path would give
        // a different place.
        next = UniqueFd(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      } else {
        next = UniqueFd(openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid() && errno == ENOENT && createDirectories_) {
          // EEXIST means another process made the directory in the meantime, which serves as well.
          // The mode 0777 is still reduced by the umask.
          if (mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return Fault(ProfileFault::kCannotWrite, partShown, errno);
          }
          GiveEntryToDirectoryOwner(current.get(), part, currentInfo);
          // The new entry is opened with the same flags and goes through the same checks as an
          // existing one, in case something else took the name after mkdirat.
          next = UniqueFd(openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
      }
      if (!next.valid()) return Fault(ProfileFault::kCannotRead, partShown, errno);
      struct stat nextInfo {};
      if (fstat(next.get(), &nextInfo) != 0) {
        return Fault(ProfileFault::kCannotRead, partShown, errno);
      }
      if (S_ISDIR(nextInfo.st_mode)) {
        current = std::move(next);
        // Must move together with `current`: the owner check on the next link uses this as the
        // directory that holds it.
        currentInfo = nextInfo;
        shown = partShown;
        continue;
      }
      if (!S_ISLNK(nextInfo.st_mode)) return Fault(ProfileFault::kCannotRead, partShown, ENOTDIR);
      Location link;
      link.directoryInfo = currentInfo;
      link.directoryShown = shown;
      link.name = part;
      std::optional<std::string> target;
      if (ProfileStatus status = Follow(link, next.get(), nextInfo, target); !status.ok()) {
        return status;
      }
      std::deque<std::string> targetParts = Components(*target);
      // `current` stays at the directory holding the link, so a relative target continues from
      // there. With "a/link/f.ini" and link pointing to "../x", the queue holds f.ini and becomes
      // .., x, f.ini, walked from a.
      parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
      // Components has dropped the leading slash, so an absolute target has to restart the walk at
      // the root explicitly.
      if (target->starts_with('/')) {
        current = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid() || fstat(current.get(), &currentInfo) != 0) {
          return Fault(ProfileFault::kCannotRead, "/", errno);
        }
        shown = std::string(1, '/');  // not assign("/"): GCC 12's false -Wrestrict
      }
      // A link to "." or "dir/" leaves nothing to name the file by.
      if (parts.empty()) return Fault(ProfileFault::kNotAFile, partShown);
    }
    // The parent directory is no file, and accepting it would break the rule that the name stays
    // inside its directory.
    if (parts.front() == "..") return Fault(ProfileFault::kNotAFile, Joined(shown, ".."));
    out.directory = std::move(current);
    out.directoryInfo = currentInfo;
    out.directoryShown = std::move(shown);
    out.name = std::move(parts.front());
    return {};
  }

  // The first name in byte order that equals the wanted one but for ASCII
  // letter case.
  static std::optional<std::string> OtherCaseMatch(const Location& at) {
    // The descriptor in `at` is O_PATH and cannot be listed, so "." is opened again for reading.
    const int listingFd = openat(at.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) return std::nullopt;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
      // fdopendir takes over the descriptor only on success; after that closedir closes it.
      close(listingFd);
      return std::nullopt;
    }
    const auto fold = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::string_view wanted = at.name;
    std::optional<std::string> match;
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      const bool sameButCase = name.size() == wanted.size() &&
                               std::equal(name.begin(), name.end(), wanted.begin(),
                                          [&](char a, char b) { return fold(a) == fold(b); });
      // readdir returns names in no fixed order, so the smallest is kept to make the choice
      // repeatable. Of win.ini and Win.ini, Win.ini is taken because capitals sort before small
      // letters.
      if (sameButCase && (!match || name < *match)) match = std::string(name);
    }
    closedir(listing);
    return match;
  }

  bool createDirectories_;
  int hops_ = 0;
};

// Four outcomes: `status` holds a fault; `becameLink` asks the caller to resolve again; `exists`
// means `fd` and `info` describe a regular file; none of these means the file is missing, which is
// not an error.
struct OpenedFile {
  ProfileStatus status;
  bool exists = false;
  bool becameLink = false;
  UniqueFd fd;
  struct stat info {};
};

// O_NONBLOCK keeps a FIFO from hanging the open; only regular files count.
OpenedFile OpenExisting(const Location& at) {
  OpenedFile file;
  file.fd = UniqueFd(openat(at.directory.get(), at.name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd.valid()) {
    // Resolve found no link under this name, so ELOOP from O_NOFOLLOW shows that one appeared
    // since. It is reported and not followed, because its owner has not been checked yet.
    if (errno == ELOOP) {
      file.becameLink = true;
    } else if (errno != ENOENT) {
      file.status = Fault(ProfileFault::kCannotRead, at.Shown(), errno);
    }
    return file;
  }
  if (fstat(file.fd.get(), &file.info) != 0) {
    file.status = Fault(ProfileFault::kCannotRead, at.Shown(), errno);
  } else if (!S_ISREG(file.info.st_mode)) {
    file.status = Fault(ProfileFault::kNotAFile, at.Shown());
  } else {
    file.exists = true;
  }
  return file;
}

// `expectedSize` only reserves memory; reading goes on to end of file. A file that grew, or one in
// /proc whose size is not known beforehand, is still read whole.
bool ReadAll(int fd, std::size_t expectedSize, std::string& bytes) {
  bytes.clear();
  bytes.reserve(expectedSize);
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered, so the loop carries on with the remainder.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Held from reading the file to renaming the new one over it. The lock file
// exists only while someone holds it: a holder removes it before letting go,
// and whoever then gets the lock on the removed file tries again.
class WriterLock {
 public:
  WriterLock() = default;
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  ~WriterLock() {
    if (!fd_.valid()) return;
    struct stat named {};
    struct stat held {};
    // Removal happens while the lock is still held, since `fd_` closes only after this body. The
    // comparison keeps it from deleting a lock file that someone else has created under the same
    // name.
    if (fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(fd_.get(), &held) == 0 && SameFile(named, held)) {
      unlinkat(directory_, name_.c_str(), 0);
    }
  }

  // Opens the lock file, locks it, then checks that the name still leads to it. `at` must outlive
  // this object, whose destructor uses the borrowed directory descriptor. On failure `fd_` stays
  // empty and the destructor does nothing.
  ProfileStatus Acquire(const Location& at, Clock::time_point deadline) {
    directory_ = at.directory.get();
    name_ = "." + at.name + std::string(kOurTag) + std::string(kLockTag);
    auto pause = kFirstLockPause;
    for (;;) {
      UniqueFd fd;
      if (ProfileStatus status = Open(at, fd); !status.ok()) return status;
      for (;;) {
        // Polls without blocking, because a blocking flock has no time limit. The lock is tried
        // before the clock is read, so even a wait of zero gets one attempt.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK)
          return Fault(ProfileFault::kCannotWrite, at.ShownEntry(name_), errno);
        const auto now = Clock::now();
        if (now >= deadline) return Fault(ProfileFault::kLocked, at.Shown());
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestLockPause);
      }
      struct stat named {};
      struct stat held {};
      // The previous holder may have removed the file between our open and our lock. A lock on the
      // removed file excludes nobody, as the next writer would create and lock a new one, so the
      // loop starts over.
      if (fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          fstat(fd.get(), &held) == 0 && SameFile(named, held)) {
        fd_ = std::move(fd);
        return {};
      }
    }
  }

 private:
  ProfileStatus Open(const Location& at, UniqueFd& fd) const {
    const std::string shown = at.ShownEntry(name_);
    for (;;) {
      // Creating with O_EXCL and opening an existing file are separate steps, so that mode and
      // owner are set only by the process that made the file. Reading access is enough for flock.
      fd = UniqueFd(openat(directory_, name_.c_str(),
                           O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           kLockFileMode));
      if (fd.valid()) {
        // The mode given to openat is cut by the umask; with 077 the file would be 0600 and other
        // users could not open it to wait.
        fchmod(fd.get(), kLockFileMode);
        GiveToDirectoryOwner(fd.get(), at.directoryInfo);
        return {};
      }
      if (errno != EEXIST) return Fault(ProfileFault::kCannotWrite, shown, errno);
      fd = UniqueFd(openat(directory_, name_.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (fd.valid()) break;
      // Its holder removed it in between: make it anew.
      if (errno == ENOENT) continue;
      if (errno == ELOOP) return Fault(ProfileFault::kForeignLink, shown);
      return Fault(ProfileFault::kCannotWrite, shown, errno);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return Fault(ProfileFault::kCannotWrite, shown, errno);
    // O_NONBLOCK above keeps the open from hanging on a FIFO; this then refuses whatever is not a
    // regular file.
    if (!S_ISREG(info.st_mode)) return Fault(ProfileFault::kNotAFile, shown);
    return {};
  }

  // Borrowed from the Location passed to Acquire and not closed here.
  int directory_ = -1;
  std::string name_;
  UniqueFd fd_;
};

std::string TemporaryPrefix(std::string_view name) {
  // Appended piece by piece: GCC 12 takes "." + std::string for an overlapping copy (-Wrestrict).
  std::string prefix(1, '.');
  prefix += name;
  prefix += kOurTag;
  return prefix;
}

bool IsTemporaryTag(std::string_view tag) {
  // Exact length and alphabet are both checked, so that cleanup deletes names NewTemporaryName
  // could have made and passes over others sharing the prefix.
  return tag.size() == kTemporaryTagLength && std::all_of(tag.begin(), tag.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

std::optional<std::string> NewTemporaryName(std::string_view name) {
  constexpr std::string_view kAlphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::array<unsigned char, kTemporaryTagLength> random{};
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    return std::nullopt;
  }
  std::string temporary = TemporaryPrefix(name);
  // The remainder by 62 maps every byte into the alphabet: 61 gives Z, 62 wraps round to 0, and
  // 255 gives 7.
  for (const unsigned char byte : random) temporary += kAlphabet[byte % kAlphabet.size()];
  return temporary;
}

// Copies a crash left behind. Only writers holding the lock make them, so
// while we hold it none of them is still in use.
void RemoveStaleTemporaries(const Location& at) {
  // Cleanup is best effort: if the directory cannot be listed, the write goes ahead and the
  // leftovers stay.
  const int listingFd = openat(at.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return;
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    close(listingFd);
    return;
  }
  const std::string prefix = TemporaryPrefix(at.name);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && IsTemporaryTag(name.substr(prefix.size()))) {
      unlinkat(at.directory.get(), entry->d_name, 0);
    }
  }
  closedir(listing);
}

// Read, not set: umask() would change it for the whole process for a moment.
mode_t CurrentUmask() {
  std::string status;
  if (UniqueFd fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
      !fd.valid() || !ReadAll(fd.get(), 0, status)) {
    return kUsualUmask;
  }
  const std::string_view text = status;
  // The leading newline ties the match to the start of a line.
  const std::string_view label = "\nUmask:";
  const std::size_t at = text.find(label);
  if (at == std::string_view::npos) return kUsualUmask;
  std::string_view rest = text.substr(at + label.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  mode_t mask = 0;
  std::size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '7'; ++digits) {
    // Each octal digit adds three bits, so "0022" runs through 0, 0, 2 and 18, which is 022.
    mask = (mask << 3) | static_cast<mode_t>(rest[digits] - '0');
  }
  return digits > 0 ? (mask & 0777) : kUsualUmask;
}

// An administrator editing a user's file must not take it over.
bool CopyAttributes(int fd, const struct stat* original, const struct stat& directory) {
  if (original == nullptr) {
    GiveToDirectoryOwner(fd, directory);
    return fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  }
  // Owner before mode, because changing the owner can clear the set-user-ID and set-group-ID bits.
  // EPERM is accepted: someone who may write the file but not give files away ends up owning the
  // replacement.
  if (fchown(fd, original->st_uid, original->st_gid) != 0 && errno != EPERM) return false;
  return fchmod(fd, original->st_mode & 07777) == 0;
}

// Root may write anything, so for root the owner's write bit decides; anyone
// else asks the kernel, which knows their groups and any access lists.
ProfileStatus CheckWritable(const Location& at, const struct stat& info) {
  if (geteuid() == 0) {
    return (info.st_mode & S_IWUSR) != 0 ? ProfileStatus{}
                                         : Fault(ProfileFault::kReadOnly, at.Shown());
  }
  if (faccessat(at.directory.get(), at.name.c_str(), W_OK, AT_EACCESS) == 0) return {};
  if (errno == EACCES || errno == EPERM) return Fault(ProfileFault::kReadOnly, at.Shown());
  return Fault(ProfileFault::kCannotWrite, at.Shown(), errno);
}

// Gives the unnamed file a hidden name beside its target.
std::optional<std::string> LinkIn(int fd, const Location& at) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::optional<std::string> name = NewTemporaryName(at.name);
    if (!name) return std::nullopt;
    if (linkat(fd, "", at.directory.get(), name->c_str(), AT_EMPTY_PATH) == 0) return name;
    // Without CAP_DAC_READ_SEARCH only the /proc name can be linked.
    if (errno == ENOENT && linkat(AT_FDCWD, procPath.c_str(), at.directory.get(), name->c_str(),
                                  AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  // Set again so that the caller reports why the last try failed.
  errno = EEXIST;
  return std::nullopt;
}

// An unnamed file, or a hidden named one where the filesystem cannot make
// unnamed files; `temporary` receives the name when it has one.
UniqueFd CreateTemporary(const Location& at, std::string& temporary) {
  // An unnamed file disappears by itself after a crash. Mode 0600 keeps the contents private until
  // CopyAttributes sets the final mode.
  UniqueFd fd(openat(at.directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  // These three errors mean that unnamed files are not supported here and lead to the named
  // variant. Others, such as a full disk or a missing permission, go back to the caller in errno.
  if (fd.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::optional<std::string> name = NewTemporaryName(at.name);
    if (!name) return fd;
    fd = UniqueFd(openat(at.directory.get(), name->c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid()) {
      temporary = std::move(*name);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return fd;
}

// A reader sees the old file or the new one, never a part of either.
ProfileStatus WriteReplacement(const Location& at, std::string_view contents,
                               const struct stat* original) {
  std::string temporary;
  UniqueFd fd = CreateTemporary(at, temporary);
  if (!fd.valid()) return Fault(ProfileFault::kCannotWrite, at.Shown(), errno);
  // The data is flushed before the rename. Otherwise a crash could leave the final name on a file
  // whose contents never reached the disk.
  bool written = WriteAll(fd.get(), contents) &&
                 CopyAttributes(fd.get(), original, at.directoryInfo) && fsync(fd.get()) == 0;
  if (written && temporary.empty()) {
    std::optional<std::string> linked = LinkIn(fd.get(), at);
    written = linked.has_value();
    if (linked) temporary = std::move(*linked);
  }
  // Saved now because closing and unlinking may overwrite errno.
  int error = errno;
  // Close runs in either case, but its error counts only if nothing failed earlier, so the first
  // cause is the one reported.
  if (!fd.Close() && written) {
    written = false;
    error = errno;
  }
  if (written &&
      renameat(at.directory.get(), temporary.c_str(), at.directory.get(), at.name.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    if (!temporary.empty()) unlinkat(at.directory.get(), temporary.c_str(), 0);
    return Fault(ProfileFault::kCannotWrite, at.Shown(), error);
  }
  // Makes the rename itself durable; the data already is.
  if (UniqueFd directory(openat(at.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      directory.valid()) {
    // A failure here is not reported, since the new file is already in place under its name.
    fsync(directory.get());
  }
  return {};
}

}  // namespace

// Takes no lock: writers replace the file by renaming, so the open descriptor keeps showing one
// complete version. A missing file or directory gives an ok status with `exists` false and no
// bytes.
ProfileFileRead ReadProfileFile(std::string_view path) {
  ProfileFileRead result;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Location at;
    if (ProfileStatus status = Walker(false).Resolve(path, at); !status.ok()) {
      if (!IsMissing(status)) result.status = std::move(status);
      return result;
    }
    OpenedFile file = OpenExisting(at);
    if (file.becameLink) continue;
    if (!file.status.ok() || !file.exists) {
      result.status = std::move(file.status);
      return result;
    }
    if (!ReadAll(file.fd.get(), static_cast<std::size_t>(file.info.st_size), result.bytes)) {
      result.status = Fault(ProfileFault::kCannotRead, at.Shown(), errno);
      // A read that breaks off must not pass part of a file on as its contents.
      result.bytes.clear();
      return result;
    }
    result.exists = true;
    return result;
  }
  result.status = Fault(ProfileFault::kCannotRead, std::string(path), ELOOP);
  return result;
}

// Resolves the path, takes the lock, reads, lets `edit` compute the new contents, and replaces the
// file. When `edit` returns nothing, the file is left alone and the call succeeds. It may be
// called more than once, so its result should depend on the bytes it is given and not on earlier
// calls.
ProfileStatus UpdateProfileFile(std::string_view path, std::chrono::milliseconds lockWait,
                                const ProfileEdit& edit) {
  // Fixed once for the whole call, so retries share one waiting time.
  const Clock::time_point deadline = Clock::now() + lockWait;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Location at;
    ProfileStatus status = Walker(false).Resolve(path, at);
    // Directories are made only for a write that adds something.
    if (IsMissing(status)) {
      // A trial run on empty contents to see whether anything would be added; its text is dropped.
      // Deleting a key from a file in a missing directory thus succeeds and creates nothing.
      if (!edit(std::string())) return {};
      status = Walker(true).Resolve(path, at);
    }
    // To someone writing, an unreachable path is a failed write. Other faults, such as a foreign
    // link, keep their kind.
    if (status.fault == ProfileFault::kCannotRead) status.fault = ProfileFault::kCannotWrite;
    if (!status.ok()) return status;

    WriterLock lock;
    // Must come before the file is opened, or another writer's change made between reading and
    // renaming would be lost. `lock` is declared after `at` and so is destroyed first, while the
    // directory descriptor is still open.
    if (status = lock.Acquire(at, deadline); !status.ok()) return status;
    OpenedFile file = OpenExisting(at);
    // Leaving the iteration releases the lock, and the next one resolves the new link with its
    // owner check.
    if (file.becameLink) continue;
    if (!file.status.ok()) return file.status;
    std::string bytes;
    if (file.exists &&
        !ReadAll(file.fd.get(), static_cast<std::size_t>(file.info.st_size), bytes)) {
      return Fault(ProfileFault::kCannotRead, at.Shown(), errno);
    }
    RemoveStaleTemporaries(at);
    const std::optional<std::string> updated = edit(std::move(bytes));
    if (!updated) return {};
    // Checked after `edit`, so a change that turns out to be none succeeds even on a read-only
    // file.
    if (file.exists) {
      if (status = CheckWritable(at, file.info); !status.ok()) return status;
    }
    return WriteReplacement(at, *updated, file.exists ? &file.info : nullptr);
  }
  return Fault(ProfileFault::kCannotWrite, std::string(path), ELOOP);
}

}  // namespace tolvane
