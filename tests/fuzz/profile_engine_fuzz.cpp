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

#include "profile_engine.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

constexpr char kFieldSeparator = '\x1F';
// Big enough that a read with it counts as uncut; the cut reads are measured against it.
constexpr int kLargeBuffer = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// No stored value can equal it: values never hold line breaks.
constexpr std::string_view kAbsent = "\n";

// Works in every build, unlike assert, which NDEBUG removes. The abort is what libFuzzer sees as a
// crash, and it then keeps the input that led there.
void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "profile engine broke its promise: %s\n", promise);
  std::abort();
}

// Owns one temporary directory and removes it with its contents. It cannot be copied, since the
// first copy to be destroyed would delete the directory under the other.
class FuzzDirectory {
 public:
  FuzzDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-profile-fuzz.XXXXXX").string();
    // mkdtemp writes the real name over the six X in place, so the pattern holds the path
    // afterwards.
    Require(mkdtemp(pattern.data()) != nullptr, "a temporary directory can be made");
    path_ = pattern;
  }
  FuzzDirectory(const FuzzDirectory&) = delete;
  FuzzDirectory& operator=(const FuzzDirectory&) = delete;
  ~FuzzDirectory() {
    // The overload with an error code does not throw for a file system error, which in a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The fields are views into the fuzzer's buffer or into literals, so they must not outlive the
// call that got the data.
struct FuzzInput {
  std::string_view section = "S";
  std::string_view key = "k";
  std::string_view value = "v";
  std::string_view body;
};

// "A US b US c US [A]" gives section "A", key "b", value "c" and body "[A]". Separators after the
// third stay in the body.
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

// Binary, so that line endings and NULs come back as they are on disk. A file that cannot be
// opened reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings a write error to light here, before the engine reads the file.
  Require(static_cast<bool>(out.flush()), "the body can be written");
}

// A position past the end is simply out of range, so a sequence broken off by the end of the text
// counts as malformed without a check in the callers.
bool InRange(std::string_view text, std::size_t at, unsigned low, unsigned high) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (Unicode's table of
// well-formed byte sequences), or 1 for a byte that starts none.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto tail = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!InRange(text, at + from + i, 0x80, 0xBF)) return false;
    }
    return true;
  };
  if (lead >= 0xC2 && lead <= 0xDF && tail(1, 1)) return 2;
  // E0, ED, F0 and F4 narrow the second byte: E0 and F0 to shut out overlong forms, ED surrogates,
  // F4 values above U+10FFFF. E2 82 AC has length 3, while E2 82 at the end of the text gives 1.
  if (lead == 0xE0 && InRange(text, at + 1, 0xA0, 0xBF) && tail(2, 1)) return 3;
  if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) && tail(1, 2)) return 3;
  if (lead == 0xED && InRange(text, at + 1, 0x80, 0x9F) && tail(2, 1)) return 3;
  if (lead == 0xF0 && InRange(text, at + 1, 0x90, 0xBF) && tail(2, 2)) return 4;
  if (lead >= 0xF1 && lead <= 0xF3 && tail(1, 3)) return 4;
  if (lead == 0xF4 && InRange(text, at + 1, 0x80, 0x8F) && tail(2, 2)) return 4;
  return 1;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    length = CharacterLength(text, at);
    // Length 1 stands for an ASCII character as well as for a malformed byte; only the byte's own
    // value tells them apart.
    if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80) return false;
  }
  return true;
}

// Walks from the start, because a byte alone does not tell whether it belongs to a well-formed
// sequence. For C3 A9 and position 1 the walk jumps from 0 to 2, so the answer is no. The end of
// the text counts as a start.
bool StartsCharacter(std::string_view text, std::size_t at) {
  std::size_t pos = 0;
  while (pos < at) pos += CharacterLength(text, pos);
  return pos == at;
}

// Values: a prefix of the whole value, within the buffer, cut at most three
// bytes short and never before a continuation byte.
void CheckValueCuts(ProfileEngine& engine, const FuzzInput& in, const std::string& file) {
  std::string whole;
  const int wholeCount =
      engine.GetPrivateProfileString(in.section, in.key, "dflt", whole, kLargeBuffer, file);
  Require(wholeCount == static_cast<int>(whole.size()), "the count is the value's length");
  // -1 and 0 leave no room at all and 1 only room for the terminator; 2 to 4 cut inside characters
  // of several bytes. The value's own length is one too small and must cost at least the last
  // byte.
  for (const int size : {-1, 0, 1, 2, 3, 4, static_cast<int>(whole.size())}) {
    // Old content that the engine has to replace: with no room the count is 0, and the string must
    // then be empty too.
    std::string cut = "stale";
    const int count = engine.GetPrivateProfileString(in.section, in.key, "dflt", cut, size, file);
    Require(count == static_cast<int>(cut.size()), "a cut value's count is its length");
    Require(size > 0 ? count <= size - 1 : count == 0, "a value fits its buffer");
    Require(whole.starts_with(cut), "a cut value is a prefix of the value");
    const auto room = static_cast<std::size_t>(size > 0 ? size - 1 : 0);
    // For the three bytes E2 82 AC and size 3 the room is 2. No whole character fits, so the cut
    // is empty, and 0 + 3 >= 2 holds.
    Require(cut.size() + 3 >= std::min(room, whole.size()), "a cut gives back at most 3 bytes");
    Require(StartsCharacter(whole, cut.size()), "a cut never splits a character");
  }
}

// Key lists: complete and closed by one NUL, or cut and closed by two.
void CheckKeyListCuts(ProfileEngine& engine, const FuzzInput& in, const std::string& file) {
  // No key asks for the names of all keys. The keys "a" and "bc" give "a\0bc\0" and a closing NUL:
  // count 5, size 6. An empty list is a single NUL with count 0.
  std::string whole;
  const int wholeCount =
      engine.GetPrivateProfileString(in.section, std::nullopt, "", whole, kLargeBuffer, file);
  Require(whole.size() == static_cast<std::size_t>(wholeCount) + 1 && whole.back() == '\0',
          "a whole key list is closed by one NUL");
  Require(wholeCount == 0 || whole[static_cast<std::size_t>(wholeCount) - 1] == '\0',
          "every key name is closed by NUL");
  // wholeCount + 1 fits the list exactly and wholeCount is one byte too small, so both sides of
  // the limit are tried. For an empty list wholeCount is 0 and is skipped.
  for (const int size : {1, 2, 3, 5, wholeCount, wholeCount + 1}) {
    if (size <= 0) continue;
    std::string cut;
    const int count = engine.GetPrivateProfileString(in.section, std::nullopt, "", cut, size, file);
    const auto length = static_cast<std::size_t>(count);
    Require(cut.size() <= static_cast<std::size_t>(size), "a key list fits its buffer");
    // Only the counted part is compared; the closing NULs of a cut list need not stand at that
    // place in the whole one.
    Require(whole.starts_with(std::string_view(cut).substr(0, length)),
            "a cut key list is a prefix of the list");
    // Three forms pass. The six bytes of "a" and "bc" cut to size 5 may be "a\0b" with two NULs,
    // count 3. Size 1 has no room for a pair, so one NUL is enough there. The literals carry their
    // lengths because a view made from a plain literal ends at its first NUL.
    const bool complete = cut == whole;
    const bool closedByPair =
        cut.size() == length + 2 && cut.ends_with(std::string_view("\0\0", 2));
    const bool singleNul = size == 1 && cut == std::string_view("\0", 1);
    Require(complete || closedByPair || singleNul, "a cut key list is closed by two NULs");
  }
}

struct Encoding {
  std::string_view byteOrderMark;
  bool utf16 = false;
  bool bigEndian = false;
};

// Goes by the byte order mark alone: text without one is handled byte by byte. For UTF-16 the mark
// is a view into the given bytes, which must stay alive as long as the result is used.
Encoding EncodingOf(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return {bytes.substr(0, 2), true, false};
  if (bytes.starts_with("\xFE\xFF")) return {bytes.substr(0, 2), true, true};
  if (bytes.starts_with(kByteOrderMark)) return {kByteOrderMark, false, false};
  return {};
}

// An ASCII character as the encoding writes it.
std::string Unit(char c, const Encoding& encoding) {
  if (!encoding.utf16) return std::string(1, c);
  return encoding.bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
}

// Lines with their line ending, so that a comparison covers every byte. Lines
// end with LF (after an optional CR), or with CR in a text that has no LF.
struct Lines {
  std::vector<std::string_view> lines;
  std::vector<std::string> endings;  // what a line that gains an ending may gain
};

// Returns views into the body. "a\r\nb" gives the lines "a\r\n" and "b"; an empty body gives none.
Lines SplitLines(std::string_view body, const Encoding& encoding) {
  const std::size_t unitSize = encoding.utf16 ? 2 : 1;
  const std::string lf = Unit('\n', encoding);
  const std::string cr = Unit('\r', encoding);
  bool hasLf = false;
  bool hasCr = false;
  // Steps by whole units, so that in UTF-16 two bytes from neighbouring characters are not taken
  // for a line end. In the little-endian bytes 41 0A 00 42 the pair 0A 00 straddles two units and
  // does not count.
  for (std::size_t at = 0; at + unitSize <= body.size(); at += unitSize) {
    hasLf = hasLf || body.substr(at, unitSize) == lf;
    hasCr = hasCr || body.substr(at, unitSize) == cr;
  }
  const bool crOnly = !hasLf && hasCr;
  const std::string& lineEnd = crOnly ? cr : lf;
  Lines split;
  // The first entry must be the bare line end, since CheckOtherLinesKept uses it to tell whether a
  // line is closed.
  split.endings = crOnly ? std::vector<std::string>{cr} : std::vector<std::string>{lf, cr + lf};
  std::size_t start = 0;
  for (std::size_t at = 0; at + unitSize <= body.size(); at += unitSize) {
    if (body.substr(at, unitSize) != lineEnd) continue;
    split.lines.push_back(body.substr(start, at + unitSize - start));
    start = at + unitSize;
  }
  // What follows the last line end is a line too, though without an ending.
  if (start < body.size()) split.lines.push_back(body.substr(start));
  return split;
}

// Every line other than the one replaced stays, in order, byte for byte; a
// last line that had no line ending may gain one. A put adds at most three
// lines (blank separator, header, key) and changes at most one. The
// encoding, its byte order mark and a UTF-16 file's odd last byte stay.
void CheckOtherLinesKept(std::string_view before, std::string_view after) {
  const Encoding encoding = EncodingOf(before);
  // Every text starts with an empty mark, so the second half is needed: it fails when a file
  // without a mark gains one.
  Require(after.starts_with(encoding.byteOrderMark) &&
              EncodingOf(after).byteOrderMark == encoding.byteOrderMark,
          "the byte order mark is kept");
  before.remove_prefix(encoding.byteOrderMark.size());
  after.remove_prefix(encoding.byteOrderMark.size());
  // The odd byte is no whole unit. It is taken off both texts so that the rest splits evenly and a
  // line added before it is not mistaken for a change to the last line.
  if (encoding.utf16 && before.size() % 2 != 0) {
    Require(after.size() % 2 != 0 && after.back() == before.back(), "an odd last byte is kept");
    before.remove_suffix(1);
    after.remove_suffix(1);
  }
  const Lines oldLines = SplitLines(before, encoding);
  const std::vector<std::string_view>& old = oldLines.lines;
  const Lines nowLines = SplitLines(after, encoding);
  const std::vector<std::string_view>& now = nowLines.lines;
  const std::string& lineEnd = oldLines.endings.front();
  // Equal, or the old file's last line with an ending added: "k=1" matches "k=1\r\n" if the old
  // text is not CR-only, but not "k=12".
  const auto same = [&](std::size_t oldIndex, std::size_t nowIndex) {
    const std::string_view a = old[oldIndex];
    const std::string_view b = now[nowIndex];
    if (a == b) return true;
    const bool lastWithoutEnding = oldIndex + 1 == old.size() && !a.ends_with(lineEnd);
    // The smaller size keeps substr from throwing when the new line is shorter than the old one.
    const std::string_view gained = b.substr(std::min(a.size(), b.size()));
    return lastWithoutEnding && b.starts_with(a) &&
           std::find(oldLines.endings.begin(), oldLines.endings.end(), gained) !=
               oldLines.endings.end();
  };
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < now.size() && same(prefix, prefix)) ++prefix;
  // Counts matching lines from the end but stops at the prefix, so that no line counts twice. With
  // the middle of three lines replaced, prefix and suffix are 1 and one line is left on each side.
  // With a new section after two lines the prefix is 2 and the suffix 0, which leaves no old line
  // and three new ones.
  std::size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         same(old.size() - 1 - suffix, now.size() - 1 - suffix)) {
    ++suffix;
  }
  Require(old.size() - prefix - suffix <= 1, "at most one line is replaced");
  Require(now.size() - prefix - suffix <= 3, "at most three lines are added");
}

// The last three results are dropped: those calls only have to return, whatever the bytes are. The
// engine takes the bare name for profile calls, while ReadTextLines gets the full path.
void CheckReadsSurvive(ProfileEngine& engine, const FuzzInput& in, const std::string& file,
                       const std::string& path) {
  CheckValueCuts(engine, in, file);
  CheckKeyListCuts(engine, in, file);
  static_cast<void>(engine.GetPrivateProfileInt(in.section, in.key, 0, file));
  static_cast<void>(engine.SectionNames(file));
  static_cast<void>(engine.ReadTextLines(path));
}

void CheckPut(ProfileEngine& engine, const FuzzInput& in, const std::string& file,
              const std::string& path) {
  // Worked out apart from the engine's answer. The set has an explicit length, as its NUL would
  // otherwise end it.
  const bool refusedValue =
      in.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
      !IsUtf8(in.value);
  const bool written = engine.WritePrivateProfileString(in.section, in.key, in.value, file) != 0;
  const std::string after = ReadAll(path);
  // Any put may fail, whatever the reason, but it must then leave every byte alone. This also
  // catches a read that changed the file before.
  if (!written) {
    Require(after == in.body, "a failed write leaves the file as it was");
    return;
  }
  Require(!refusedValue, "a value with a line break, a NUL or bytes not UTF-8 is refused");

  std::string read;
  // kAbsent as the default keeps a missing key apart from a key with an empty value.
  engine.GetPrivateProfileString(in.section, in.key, kAbsent, read, kLargeBuffer, file);
  Require(read == in.value, "a value reads back as it was put");
  CheckOtherLinesKept(in.body, after);

  Require(engine.WritePrivateProfileString(in.section, in.key, in.value, file) != 0,
          "putting the same value again succeeds");
  Require(ReadAll(path) == after, "putting the same value again changes nothing");

  // No value means delete. This comes last because it removes the key that the checks above rely
  // on.
  Require(engine.WritePrivateProfileString(in.section, in.key, std::nullopt, file) != 0,
          "an existing key can be deleted");
  engine.GetPrivateProfileString(in.section, in.key, kAbsent, read, kLargeBuffer, file);
  Require(read == kAbsent, "a deleted key is gone");
}

}  // namespace
}  // namespace tolvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane;
  // Made on the first input and shared by all later ones. It is removed at a normal exit; an abort
  // runs no destructors, so the directory then stays behind.
  static const FuzzDirectory directory;
  const std::string path = directory.path() + "/t.ini";
  const std::string file = "t.ini";
  // A new engine for each input, so that nothing kept in the object carries over from the one
  // before.
  ProfileEngine engine(directory.path());

  const FuzzInput in = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  // Replaces what the last input left. The reads must run before the put, which changes the file.
  WriteAll(path, in.body);
  CheckReadsSurvive(engine, in, file, path);
  CheckPut(engine, in, file, path);
  return 0;
}
