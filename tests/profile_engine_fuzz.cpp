// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the initialisation-file engine. The input is
// SECTION US KEY US VALUE US BODY (US = 0x1F); an input with fewer separators
// is all body, written to with fixed names. The body becomes the file, is read
// in every way, then gets the value put into it. Any broken promise aborts.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/profile_engine.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

constexpr char kFieldSeparator = '\x1F';
// The checks take a read with this size as the whole value or key list and measure every shorter
// read against it, so it has to stay larger than anything an input can produce.
constexpr int kLargeBuffer = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// No stored value can equal it: values never hold line breaks.
constexpr std::string_view kAbsent = "\n";

// Calls abort instead of using assert, so the checks also hold in builds with NDEBUG, and
// libFuzzer records the input as a crash.
void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "profile engine broke its promise: %s\n", promise);
  std::abort();
}

// Owns the directory on disk. Copying is deleted because the destructor of a copy would remove the
// directory while the other object still uses it.
class FuzzDirectory {
 public:
  FuzzDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-profile-fuzz.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. The final name is in pattern only after this call.
    Require(mkdtemp(pattern.data()) != nullptr, "a temporary directory can be made");
    path_ = pattern;
  }
  FuzzDirectory(const FuzzDirectory&) = delete;
  FuzzDirectory& operator=(const FuzzDirectory&) = delete;
  ~FuzzDirectory() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The views borrow from the fuzzer's data or from literals, so a FuzzInput is valid only during
// the run that made it.
struct FuzzInput {
  std::string_view section = "S";
  std::string_view key = "k";
  std::string_view value = "v";
  std::string_view body;
};

// Only the first three separators count: "A US b US c US d US e" gives section A, key b, value c
// and the body "d US e". Fields can be empty, and input without a separator keeps S, k and v.
FuzzInput Split(std::string_view data) {
  std::vector<std::string_view> fields;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = data.find(kFieldSeparator);
    if (end == std::string_view::npos) return FuzzInput{.body = data};
    fields.push_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  return FuzzInput{fields[0], fields[1], fields[2], data};
}

// Yields an empty string when the file cannot be opened. Binary mode keeps the bytes exact for the
// comparisons in CheckPut.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered output may fail only when it is flushed, so the check comes after the flush and
  // before the engine reads the file.
  Require(static_cast<bool>(out.flush()), "the body can be written");
}

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80 and matches, while the lead
// byte 0xC3 gives 0xC0 and does not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Values: a prefix of the whole value, within the buffer, cut at most three
// bytes short and never before a continuation byte.
void CheckValueCuts(ProfileEngine& engine, const FuzzInput& in, const std::string& file) {
  std::string whole;
  const int wholeCount =
      engine.GetPrivateProfileString(in.section, in.key, "dflt", whole, kLargeBuffer, file);
  Require(wholeCount == static_cast<int>(whole.size()), "the count is the value's length");
  // The last size is one byte too small for the value and its terminator, so it tests the cut
  // nearest to a full read.
  for (const int size : {-1, 0, 1, 2, 3, 4, static_cast<int>(whole.size())}) {
    // If the engine left the output untouched, its count would have to be 5 to pass, and the next
    // checks would reject that for the small sizes.
    std::string cut = "stale";
    const int count = engine.GetPrivateProfileString(in.section, in.key, "dflt", cut, size, file);
    Require(count == static_cast<int>(cut.size()), "a cut value's count is its length");
    Require(size > 0 ? count <= size - 1 : count == 0, "a value fits its buffer");
    Require(whole.starts_with(cut), "a cut value is a prefix of the value");
    const auto room = static_cast<std::size_t>(size > 0 ? size - 1 : 0);
    // A four-byte character that lacks only its last byte loses the other three. With size 4 the
    // room is 3, so an empty cut still passes as 0 + 3 >= 3.
    Require(cut.size() + 3 >= std::min(room, whole.size()), "a cut gives back at most 3 bytes");
    Require(cut.size() == whole.size() || !IsContinuationByte(whole[cut.size()]),
            "a cut never splits a character");
  }
}

// Key lists: complete and closed by one NUL, or cut and closed by two.
void CheckKeyListCuts(ProfileEngine& engine, const FuzzInput& in, const std::string& file) {
  std::string whole;
  const int wholeCount =
      engine.GetPrivateProfileString(in.section, std::nullopt, "", whole, kLargeBuffer, file);
  // The count leaves out the closing NUL. Keys a and bc give "a NUL bc NUL NUL": 6 bytes, count 5.
  // An empty list is a single NUL with count 0.
  Require(whole.size() == static_cast<std::size_t>(wholeCount) + 1 && whole.back() == '\0',
          "a whole key list is closed by one NUL");
  Require(wholeCount == 0 || whole[static_cast<std::size_t>(wholeCount) - 1] == '\0',
          "every key name is closed by NUL");
  // For a list with count 5 the last two sizes are 5, one byte short, and 6, an exact fit. An
  // empty list makes wholeCount 0, which the loop skips.
  for (const int size : {1, 2, 3, 5, wholeCount, wholeCount + 1}) {
    if (size <= 0) continue;
    std::string cut;
    const int count = engine.GetPrivateProfileString(in.section, std::nullopt, "", cut, size, file);
    const auto length = static_cast<std::size_t>(count);
    Require(cut.size() <= static_cast<std::size_t>(size), "a key list fits its buffer");
    // Only the counted bytes are compared, since the closing NULs of a cut list need not stand at
    // that place in the whole one.
    Require(whole.starts_with(std::string_view(cut).substr(0, length)),
            "a cut key list is a prefix of the list");
    const bool complete = cut == whole;
    const bool closedByPair =
        cut.size() == length + 2 && cut.ends_with(std::string_view("\0\0", 2));
    // A one-byte buffer has no room for the pair.
    const bool singleNul = size == 1 && cut == std::string_view("\0", 1);
    Require(complete || closedByPair || singleNul, "a cut key list is closed by two NULs");
  }
}

// Lines with their newline, so that a comparison covers every byte.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end);
  }
  return lines;
}

// Every line other than the one replaced stays, in order, byte for byte; a
// last line that had no newline may gain one. A put adds at most three lines
// (blank separator, header, key) and changes at most one.
void CheckOtherLinesKept(std::string_view before, std::string_view after) {
  Require(before.starts_with(kByteOrderMark) == after.starts_with(kByteOrderMark),
          "a byte order mark is kept");
  if (before.starts_with(kByteOrderMark)) {
    before.remove_prefix(kByteOrderMark.size());
    after.remove_prefix(kByteOrderMark.size());
  }
  const std::vector<std::string_view> old = SplitLines(before);
  const std::vector<std::string_view> now = SplitLines(after);
  // Lets a final "k=1" match "k=1\n" or "k=1\r\n", as happens when a line is added after it. The
  // min keeps substr from throwing when b is the shorter line.
  const auto same = [&](std::size_t oldIndex, std::size_t nowIndex) {
    const std::string_view a = old[oldIndex];
    const std::string_view b = now[nowIndex];
    if (a == b) return true;
    const bool mayGainEnding = oldIndex + 1 == old.size() && !a.ends_with('\n');
    const std::string_view gained = b.substr(std::min(a.size(), b.size()));
    return mayGainEnding && b.starts_with(a) && (gained == "\n" || gained == "\r\n");
  };
  // Matches lines from the front, then from the back; what neither reaches is the change. Changing
  // a=1 to a=9 between two kept lines gives prefix 1, suffix 1 and one line left on each side.
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < now.size() && same(prefix, prefix)) ++prefix;
  std::size_t suffix = 0;
  // Subtracting prefix stops a line from being counted from both ends. Going from two equal lines
  // to three, prefix is 2 and suffix must stay 0, or the unsigned differences below would wrap.
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         same(old.size() - 1 - suffix, now.size() - 1 - suffix)) {
    ++suffix;
  }
  Require(old.size() - prefix - suffix <= 1, "at most one line is replaced");
  Require(now.size() - prefix - suffix <= 3, "at most three lines are added");
}

void CheckReadsSurvive(ProfileEngine& engine, const FuzzInput& in, const std::string& file,
                       const std::string& path) {
  CheckValueCuts(engine, in, file);
  CheckKeyListCuts(engine, in, file);
  // The results of these three calls are not compared with anything; they only have to return
  // without crashing.
  static_cast<void>(engine.GetPrivateProfileInt(in.section, in.key, 0, file));
  static_cast<void>(engine.SectionNames(file));
  static_cast<void>(engine.ReadTextLines(path));
}

// The steps build on each other: the first put sets the state that the read, the repeated put and
// the delete rely on. The file is also read directly through path, so path and file must name the
// same one.
void CheckPut(ProfileEngine& engine, const FuzzInput& in, const std::string& file,
              const std::string& path) {
  const bool refusedValue =
      in.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  const bool written = engine.WritePrivateProfileString(in.section, in.key, in.value, file) != 0;
  const std::string after = ReadAll(path);
  if (!written) {
    // A refusal is accepted for whatever reason, provided no byte changed. in.body views the
    // fuzzer's data, not the file, so it still holds the earlier contents.
    Require(after == in.body, "a failed write leaves the file as it was");
    return;
  }
  Require(!refusedValue, "a value with a line break or NUL is refused");

  std::string read;
  // With kAbsent as the default, an empty stored value can be told from a missing key.
  engine.GetPrivateProfileString(in.section, in.key, kAbsent, read, kLargeBuffer, file);
  Require(read == in.value, "a value reads back as it was put");
  CheckOtherLinesKept(in.body, after);

  Require(engine.WritePrivateProfileString(in.section, in.key, in.value, file) != 0,
          "putting the same value again succeeds");
  Require(ReadAll(path) == after, "putting the same value again changes nothing");

  Require(engine.WritePrivateProfileString(in.section, in.key, std::nullopt, file) != 0,
          "an existing key can be deleted");
  engine.GetPrivateProfileString(in.section, in.key, kAbsent, read, kLargeBuffer, file);
  // This also fails if the body held the key twice and the delete let the second entry show
  // through.
  Require(read == kAbsent, "a deleted key is gone");
}

}  // namespace
}  // namespace tolvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane;
  // Made on the first run and shared by later ones, with t.ini overwritten each time. abort skips
  // static destructors, so a broken promise leaves the directory on disk.
  static const FuzzDirectory directory;
  const std::string path = directory.path() + "/t.ini";
  const std::string file = "t.ini";
  // A new engine for each input keeps state held in the object from carrying over, so a crash
  // depends on its own input.
  ProfileEngine engine(directory.path());

  const FuzzInput in = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  WriteAll(path, in.body);
  CheckReadsSurvive(engine, in, file, path);
  // Runs last because it changes the file, while the read checks need the body as it was written.
  CheckPut(engine, in, file, path);
  return 0;
}
