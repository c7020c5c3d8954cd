// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-profile: reads and writes Tolvane's initialisation files, so that
// administrators can set settings and restrictions from scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profile_engine.h"

namespace tolvane {
namespace {

// These numbers are what scripts see, and the list at the end of kUsage repeats them, so the two
// must change together. kExitFound also serves as plain success for put, delete and --help.
constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCannotWrite = 3;
constexpr int kExitCannotRead = 4;

// Both starting sizes double until the answer fits: 65536 is 2^16, so fourteen doublings reach the
// limit of 2^30. One more would be 2^31, which a 32-bit int cannot hold.
constexpr int kFirstValueBufferSize = 65536;
constexpr int kFirstKeyListSize = 65536;
constexpr int kLargestBufferSize = 1 << 30;
// A read value never holds a line break, so this default tells a missing key.
constexpr std::string_view kAbsent = "\n";

constexpr std::string_view kUsage =
    "Usage: tolvane-profile FILE COMMAND [ARGUMENT...]\n"
    "\n"
    "Reads and writes a Tolvane initialisation file (Tolvane.Ini, System.ini,\n"
    "Win.ini ...). Section and key names ignore letter case.\n"
    "\n"
    "Commands:\n"
    "  get SECTION KEY [DEFAULT]  print the value; DEFAULT (or nothing) when missing\n"
    "  put SECTION KEY VALUE      set the value, creating file, section and key\n"
    "  delete SECTION [KEY]       remove the key, or the whole section\n"
    "  keys SECTION               print the section's key names, one a line\n"
    "  sections                   print the file's section names, one a line\n"
    "\n"
    "A FILE without '/' is looked up in the desktop directory: $windir if set,\n"
    "else $XDG_CONFIG_HOME/tolvane/desktop ($XDG_CONFIG_HOME defaults to ~/.config).\n"
    "A name that differs only in letter case from an existing file finds that file.\n"
    "\n"
    "Writers of one file take turns; a write waits up to 5 seconds for another.\n"
    "A read-only file is left as it is. A link is followed only when it is your\n"
    "own (or root's) and lies in a directory of yours (or root's): run as root on\n"
    "a user's file, no link the user made is followed.\n"
    "\n"
    "Exit status:\n"
    "  0  the key or section exists (get, keys), the file has sections (sections),\n"
    "     it existed and was removed (delete), the value was written (put)\n"
    "  1  the key or section does not exist, or the file does not\n"
    "  2  usage error\n"
    "  3  the file could not be written: it is read-only, another program kept it\n"
    "     locked, it is a link that is not followed, the directory or the disk\n"
    "     refused it, or the name or value cannot be stored (line breaks, NULs,\n"
    "     bytes that are not UTF-8; ']' in a section; '=' in a key or one\n"
    "     starting with '[' or ';')\n"
    "  4  the file could not be read\n"
    "\n"
    "A value that equals DEFAULT is told from a missing key by the exit status.\n";

// Returns the exit status so that callers can report and leave in one statement. A string_view
// need not end in a NUL, so the length goes to printf as the precision, which must be an int.
int UsageError(std::string_view message) {
  std::fprintf(stderr, "tolvane-profile: %.*s\nTry 'tolvane-profile --help'.\n",
               static_cast<int>(message.size()), message.data());
  return kExitUsage;
}

// Turns an engine status into the tail of an error message. Only the two cases that call strerror
// use status.error. The switch has no default, so a compiler can warn when a new fault is not
// handled; the return after it covers values outside the enumeration.
std::string Why(const ProfileStatus& status) {
  const std::string& where = status.where;
  switch (status.fault) {
    case ProfileFault::kNone:
      return "no fault";
    case ProfileFault::kBadName:
      return "the name or value cannot be stored (line breaks, NULs, bytes that are not UTF-8; "
             "']' in a section; '=' in a key or one starting with '[' or ';')";
    case ProfileFault::kCannotRead:
      return "cannot read " + where + ": " + std::strerror(status.error);
    case ProfileFault::kNotAFile:
      return where + " is not a regular file";
    case ProfileFault::kForeignLink:
      return where +
             " is a link that another user made or that lies in another user's "
             "directory, and is not followed (edit the file it points to instead)";
    case ProfileFault::kReadOnly:
      return where + " is read-only and was left as it is";
    case ProfileFault::kLocked:
      // The division is a whole-number one: a count of 5000 prints 5, and so would 5500.
      return "another program kept " + where + " locked for " +
             std::to_string(ProfileEngine::kLockWait.count() / 1000) + " seconds";
    case ProfileFault::kCannotWrite:
      return "cannot write " + where + ": " + std::strerror(status.error);
  }
  return "unknown fault";
}

int WriteFailed(std::string_view file, const ProfileStatus& status) {
  const std::string why = Why(status);
  std::fprintf(stderr, "tolvane-profile: could not write %.*s: %s\n", static_cast<int>(file.size()),
               file.data(), why.c_str());
  return kExitCannotWrite;
}

int ReadFailed(std::string_view file, const ProfileStatus& status) {
  const std::string why = Why(status);
  std::fprintf(stderr, "tolvane-profile: could not read %.*s: %s\n", static_cast<int>(file.size()),
               file.data(), why.c_str());
  return kExitCannotRead;
}

void PrintLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// The first usable variable wins, in the order windir, XDG_CONFIG_HOME, HOME. An empty variable
// counts as unset. With only HOME=/home/u set, the result is /home/u/.config/tolvane/desktop. With
// none usable the result is empty and Run stops with a usage error.
std::optional<std::string> DesktopDirectory() {
  if (const char* windir = std::getenv("windir"); windir != nullptr && *windir != '\0') {
    return windir;
  }
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::string(config) + "/tolvane/desktop";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.config/tolvane/desktop";
  }
  return std::nullopt;
}

// Names compare as the engine compares them: without surrounding blanks and
// without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b) {
  // Narrows the view only, so the text is not copied or changed. A name made of blanks alone
  // becomes empty, which is why both loops test for that before they look at an end character.
  const auto trim = [](std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  };
  // 'A' is 65 and becomes 97, 'a'. Other bytes pass unchanged, so letters outside ASCII must match
  // exactly, whatever the locale.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  a = trim(a);
  b = trim(b);
  // The sizes must be compared first: this form of std::equal reads as many characters from b as a
  // has, and would run past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& candidate) { return SameName(candidate, name); });
}

// Each public method carries out one command, prints its result and returns the exit status for
// the process. Those that look something up call CheckReadable first, because the lookups return
// just text or names, and an unreadable file could not be told from a missing entry.
class ProfileTool {
 public:
  // Keeps a reference and a view, not copies: the engine and the file name's characters must
  // outlive this object.
  ProfileTool(ProfileEngine& engine, std::string_view file) : engine_(engine), file_(file) {}

  int Get(std::string_view section, std::string_view key,
          std::optional<std::string_view> fallback) {
    if (const ProfileStatus status = engine_.CheckReadable(file_); !status.ok()) {
      return ReadFailed(file_, status);
    }
    const std::string value = WholeValue(section, key);
    // Found is decided by the marker and not by emptiness, so a key with an empty value prints an
    // empty line and exits with 0.
    const bool found = value != kAbsent;
    if (found) {
      PrintLine(value);
    } else if (fallback) {
      // The default is printed, but the status stays 1, so a script can still tell that the key
      // was missing.
      PrintLine(*fallback);
    }
    return found ? kExitFound : kExitNotFound;
  }

  int Put(std::string_view section, std::string_view key, std::string_view value) {
    const ProfileStatus status = engine_.WriteProfileString(section, key, value, file_);
    return status.ok() ? kExitFound : WriteFailed(file_, status);
  }

  int Delete(std::string_view section, std::optional<std::string_view> key) {
    if (const ProfileStatus status = engine_.CheckReadable(file_); !status.ok()) {
      return ReadFailed(file_, status);
    }
    // Existence is looked up before the write, since an ok status from the write says nothing
    // about whether there was an entry to remove. Without a key, the whole section is the target.
    const bool exists = key ? Contains(KeyNames(section), *key) : HasSection(section);
    if (!exists) return kExitNotFound;
    // No value means removal; when key is empty too, the section itself goes.
    const ProfileStatus status = engine_.WriteProfileString(section, key, std::nullopt, file_);
    return status.ok() ? kExitFound : WriteFailed(file_, status);
  }

  int Keys(std::string_view section) {
    if (const ProfileStatus status = engine_.CheckReadable(file_); !status.ok()) {
      return ReadFailed(file_, status);
    }
    // Tested apart from the key list, so that a section without keys prints nothing and still
    // exits with 0.
    if (!HasSection(section)) return kExitNotFound;
    for (const std::string& key : KeyNames(section)) PrintLine(key);
    return kExitFound;
  }

  int Sections() {
    if (const ProfileStatus status = engine_.CheckReadable(file_); !status.ok()) {
      return ReadFailed(file_, status);
    }
    const std::vector<std::string> names = engine_.SectionNames(file_);
    for (const std::string& name : names) PrintLine(name);
    return names.empty() ? kExitNotFound : kExitFound;
  }

 private:
  bool HasSection(std::string_view section) {
    return Contains(engine_.SectionNames(file_), section);
  }

  // The engine gives back at most three bytes of a cut value, so a value
  // with more room than that left over is whole.
  std::string WholeValue(std::string_view section, std::string_view key) {
    std::string value;
    for (int size = kFirstValueBufferSize;; size *= 2) {
      const int length = engine_.GetPrivateProfileString(section, key, kAbsent, value, size, file_);
      // With size 65536, a length up to 65531 is accepted; 65532 or more may be a cut value and is
      // read again with 131072. At the largest size the value is returned as it is, before the
      // doubling could overflow.
      if (length < size - 4 || size >= kLargestBufferSize) return value;
    }
  }

  // The whole list, however long: a cut list comes back closed by two NULs.
  std::vector<std::string> KeyNames(std::string_view section) {
    std::string list;
    int length = 0;
    for (int size = kFirstKeyListSize;; size *= 2) {
      length = engine_.GetPrivateProfileString(section, std::nullopt, "", list, size, file_);
      // One byte beyond the counted length means a whole list; two mean a cut one, so a larger
      // buffer is tried. The largest size ends the loop either way.
      if (list.size() == static_cast<std::size_t>(length) + 1 || size >= kLargestBufferSize) break;
    }
    std::vector<std::string> names;
    // Drops the closing NULs, which would otherwise be read as empty names.
    std::string_view rest = std::string_view(list).substr(0, static_cast<std::size_t>(length));
    while (!rest.empty()) {
      // Given "a", NUL, "bc", NUL, the first pass finds end 1, stores "a" and removes two
      // characters; the second stores "bc" and leaves nothing.
      const std::size_t end = rest.find('\0');
      names.emplace_back(rest.substr(0, end));
      // A last name without a NUL gives npos. Adding 1 to that would wrap to 0, remove nothing and
      // loop for ever, so the rest is removed whole.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return names;
  }

  ProfileEngine& engine_;
  std::string_view file_;
};

int Run(std::span<char*> arguments) {
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  // Comes before the count check because help needs no FILE or COMMAND.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return kExitFound;
  }
  if (args.size() < 2) return UsageError("a FILE and a COMMAND are needed");

  // Required even for a FILE with a '/', as the engine is built with this directory.
  const std::optional<std::string> desktop = DesktopDirectory();
  if (!desktop) return UsageError("no desktop directory: set windir, XDG_CONFIG_HOME or HOME");
  ProfileEngine engine(*desktop);
  ProfileTool tool(engine, args[0]);

  const std::string_view command = args[1];
  const std::size_t count = args.size() - 2;
  // Does no range check, so each command must test count before it asks for an operand. For "FILE
  // get S K" count is 2 and operand(0) is "S".
  const auto operand = [&](std::size_t index) { return args[2 + index]; };
  const auto optionalOperand = [&](std::size_t index) {
    return count > index ? std::optional<std::string_view>(operand(index)) : std::nullopt;
  };
  if (command == "get" && (count == 2 || count == 3)) {
    return tool.Get(operand(0), operand(1), optionalOperand(2));
  }
  if (command == "put" && count == 3) return tool.Put(operand(0), operand(1), operand(2));
  if (command == "delete" && (count == 1 || count == 2)) {
    return tool.Delete(operand(0), optionalOperand(1));
  }
  if (command == "keys" && count == 1) return tool.Keys(operand(0));
  if (command == "sections" && count == 0) return tool.Sections();

  // Reached for an unknown command or a wrong count; this list only picks the message. A new
  // command belongs here as well as in the tests above.
  const bool known = command == "get" || command == "put" || command == "delete" ||
                     command == "keys" || command == "sections";
  return UsageError(known ? "wrong number of arguments for " + std::string(command)
                          : "unknown command " + std::string(command));
}

}  // namespace
}  // namespace tolvane

// Passes on the arguments without the program name. argc may be 0, and argc - 1 would then turn
// into a huge size, hence the test.
int main(int argc, char** argv) {
  return tolvane::Run(
      std::span<char*>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}
