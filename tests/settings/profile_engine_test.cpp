// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The UTF-8 form of U+FEFF. Test bodies put it in front of the first header, where a reader that
// took it for text would see a line that does not begin with a bracket and would lose the section.
const std::string kBom = "\xEF\xBB\xBF";

// Owns a fresh directory for one test and removes the whole tree when it goes out of scope, so
// tests can't see each other's files and leave nothing behind even when an assertion returns
// early.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-profile-test.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable string and path_ is copied
    // only afterwards. The directory gets mode 0700, which UserDirectoryTest has to widen before
    // another user can reach into it.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // tree under the other.
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    // The overload with an error code reports a failure instead of throwing; an exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates the parent directories first, so a test that writes through Desktop() also brings the
// desktop directory into being. An existing file is truncated in place rather than replaced: it
// keeps its owner and mode, and a link is followed.
void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream buffers its output and its destructor would swallow an error, so the flush forces
  // the bytes out while a failure can still be reported.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Keeps a file that can't be opened (nullopt) apart from an empty one (""). Comparing the result
// with a string therefore fails for a missing file, even when the expected text is empty.
std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists hidden names too, so a leftover lock or temporary file shows up in the comparison. Throws
// when the directory does not exist, which is why some tests create it beforehand.
std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted by byte value. Capitals come before
  // small letters: "Win.ini" stands ahead of "desktop", and expected lists have to be written in
  // that order.
  std::sort(names.begin(), names.end());
  return names;
}

// Shows NULs and line endings in failure messages.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (c == '\0') {
      shown += "\\0";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// UTF-16 bytes of code units as they stand, unpaired surrogates too.
std::string Utf16(std::u16string_view units, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : units) {
    // Each 16-bit unit is split and ordered by itself. U+20AC becomes AC 20 in little-endian order
    // and 20 AC in big-endian order. A character beyond U+FFFF is already two units in the
    // literal, and the two keep their order either way.
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Gives each test its own scratch directory and an engine whose desktop directory lies inside it.
// The desktop directory is not created here: some tests rely on the engine to make it on the first
// write, others make it through WriteBytes or create_directories.
class ProfileEngineTest : public ::testing::Test {
 protected:
  std::string Desktop(const std::string& name) const { return desktop_ + "/" + name; }
  std::string Scratch(const std::string& name) const { return directory_.path() + "/" + name; }

  std::string GetString(const std::string& section, std::optional<std::string> key,
                        const std::string& fallback, int bufferSize, const std::string& file,
                        int* returned = nullptr) {
    // The buffer starts with text that no case expects, so a call that leaves it untouched can't
    // pass for one that emptied it, as the cases with a size of zero or less demand.
    std::string buffer = "stale";
    // Views have no owner: the one made from the key points into the by-value parameter, which
    // lives until this function returns. No key at all asks for the list of keys instead of a
    // value.
    const int count = engine_.GetPrivateProfileString(
        section, key ? std::optional<std::string_view>(*key) : std::nullopt, fallback, buffer,
        bufferSize, file);
    if (returned != nullptr) *returned = count;
    return buffer;
  }

  // Members are initialised in the order of declaration: desktop_ is built from directory_, and
  // engine_ from desktop_. Moving one of them up would make it read a member that is not yet
  // constructed.
  TemporaryDirectory directory_;
  std::string desktop_ = directory_.path() + "/desktop";
  ProfileEngine engine_{desktop_};
};

// ---- Reading ----

struct ReadCase {
  const char* name;
  std::string body;  // file "t.ini" in the desktop directory
  std::string section;
  std::optional<std::string> key;  // none: the key list
  std::string fallback;
  // Counts the terminator as the Windows call does: with 4, at most three bytes of text fit and
  // "abcdef" comes back as "abc". Zero and negative sizes are valid input and give an empty
  // buffer.
  int bufferSize;
  std::string expected;  // the buffer's contents
  // For a value, the length of the text. For a key list, each name's own NUL is counted but the
  // final one is not: "B\0a\0\0" is five bytes long and counts 4.
  int expectedCount;
};

// GoogleTest finds this overload by argument type and uses it in failure messages. Without it the
// parameter would be printed as a dump of its raw bytes. The other case structs have one for the
// same reason.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProfileReadTest : public ProfileEngineTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReturnsValueOrList) {
  const ReadCase& c = GetParam();
  WriteBytes(Desktop("t.ini"), c.body);
  // A value that no case expects, so a count that was never set fails the test.
  int count = -1;
  const std::string buffer = GetString(c.section, c.key, c.fallback, c.bufferSize, "t.ini", &count);
  EXPECT_EQ(Visible(buffer), Visible(c.expected));
  EXPECT_EQ(count, c.expectedCount);
}

// Six bytes of value in characters of one, two and three bytes, so the buffer size decides where
// the cut falls. With size 6 there is room for five bytes, which would split the euro sign, so
// three bytes come back; size 7 holds the whole value.
const std::string kUtf8Value = "[S]\nk=a\xC3\xA9\xE2\x82\xAC\n";  // "a", e-acute, euro

// Cuts respect characters only in valid UTF-8: three Latin-1 bytes with size 3 give two of them.
// Key lists end in two NULs even when cut: "alpha" and "beta" need 5+1+4+1+1 = 12 bytes, so size
// 12 returns 11, while size 11 drops the "a" and returns 9, the size less two. A missing section
// gives an empty list and ignores the fallback. The name function at the end feeds the test names,
// so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileReadTest,
    ::testing::Values(
        ReadCase{"NamesIgnoreCase", "[Settings]\nOnTop=True\n", "SETTINGS", "ontop", "x", 255,
                 "True", 4},
        ReadCase{"BlanksAroundNamesAndValues", "[ Set ]\n \tOn Top \t=\t yes please  \n", "Set",
                 "On Top", "x", 255, "yes please", 10},
        ReadCase{"BlanksAroundRequestedNames", "[Set]\nkey=v\n", " Set\t", " key ", "x", 255, "v",
                 1},
        ReadCase{"FirstEqualsSplits", "[S]\nk=b=c\n", "S", "k", "", 255, "b=c", 3},
        ReadCase{"NoInlineComment", "[S]\nk=b ;c\n", "S", "k", "", 255, "b ;c", 4},
        ReadCase{"CommentLinesSkipped", "[S]\n;k=1\n  ;k=2\nk=3\n", "S", "k", "", 255, "3", 1},
        ReadCase{"QuotesRemoved", "[S]\nk=\" x \"\n", "S", "k", "", 255, " x ", 3},
        ReadCase{"LoneQuoteKept", "[S]\nk=\"x\n", "S", "k", "", 255, "\"x", 2},
        ReadCase{"EmptyValueIsNotDefault", "[S]\nk=\n", "S", "k", "dflt", 255, "", 0},
        ReadCase{"MissingKeyGivesDefault", "[S]\nj=1\n", "S", "k", "dflt", 255, "dflt", 4},
        ReadCase{"DefaultIsCut", "[S]\n", "S", "k", "abcdef", 4, "abc", 3},
        ReadCase{"KeyOfAnotherSection", "[A]\nk=1\n[B]\nj=2\n", "B", "k", "d", 255, "d", 1},
        ReadCase{"KeyBeforeFirstHeader", "k=1\n[S]\n", "S", "k", "d", 255, "d", 1},
        ReadCase{"FirstDuplicateKeyWins", "[S]\nk=1\nK=2\n", "S", "k", "", 255, "1", 1},
        ReadCase{"OnlyFirstOfRepeatedSectionCounts", "[S]\na=1\n[T]\nb=9\n[s]\nb=2\n", "S", "b",
                 "d", 255, "d", 1},
        ReadCase{"HeaderWithTrailingText", "[S] ; note\nk=v\n", "S", "k", "", 255, "v", 1},
        ReadCase{"UnclosedBracketIsNoHeader", "[S]\n[oops\nk=v\n", "S", "k", "", 255, "v", 1},
        ReadCase{"LineWithoutEqualsIsNoKey", "[S]\nk\nk=v\n", "S", "k", "", 255, "v", 1},
        ReadCase{"CrLfEndings", "[S]\r\nk=v\r\n", "S", "k", "", 255, "v", 1},
        ReadCase{"ByteOrderMark", kBom + "[S]\nk=v", "S", "k", "", 255, "v", 1},
        ReadCase{"CutBeforeTwoByteCharacter", kUtf8Value, "S", "k", "", 3, "a", 1},
        ReadCase{"CutAfterTwoByteCharacter", kUtf8Value, "S", "k", "", 4, "a\xC3\xA9", 3},
        ReadCase{"CutInsideThreeByteCharacter", kUtf8Value, "S", "k", "", 6, "a\xC3\xA9", 3},
        ReadCase{"WholeUtf8Value", kUtf8Value, "S", "k", "", 7, "a\xC3\xA9\xE2\x82\xAC", 6},
        ReadCase{"BufferOfOne", "[S]\nk=v\n", "S", "k", "", 1, "", 0},
        ReadCase{"BufferOfZero", "[S]\nk=v\n", "S", "k", "", 0, "", 0},
        ReadCase{"NegativeBuffer", "[S]\nk=v\n", "S", std::nullopt, "", -5, "", 0},
        ReadCase{"NulByteHidesNothing", "[S]\nk=v\n\0"s, "S", "k", "d", 255, "v", 1},
        ReadCase{"InvalidUtf8HidesNothing", "[S]\nk=v\n\xFF\n", "S", "k", "d", 255, "v", 1},
        ReadCase{"OverlongUtf8KeptAsBytes", "[S]\nk=\xC0\xAF\n", "S", "k", "d", 255, "\xC0\xAF", 2},
        ReadCase{"Latin1CutAfterAnyByte", "[S]\nk=\xA9\xA9\xA9\n", "S", "k", "", 3, "\xA9\xA9", 2},
        ReadCase{"KeyListOfFirstOccurrenceFirstSpellingOnce",
                 "[S]\nB=1\na=2\nb=3\n;c=4\n[T]\nt=1\n[s]\nz=1\n", "s", std::nullopt, "", 255,
                 "B\0a\0\0"s, 4},
        ReadCase{"KeyListOfMissingSection", "[S]\nk=1\n", "T", std::nullopt, "dflt", 255, "\0"s, 0},
        ReadCase{"KeyListOfEmptySection", "[S]\n[T]\nk=1\n", "S", std::nullopt, "", 255, "\0"s, 0},
        ReadCase{"KeyListThatJustFits", "[S]\nalpha=1\nbeta=2\n", "S", std::nullopt, "", 12,
                 "alpha\0beta\0\0"s, 11},
        ReadCase{"KeyListCutEndsWithNulPair", "[S]\nalpha=1\nbeta=2\n", "S", std::nullopt, "", 11,
                 "alpha\0bet\0\0"s, 9},
        ReadCase{"KeyListCutAtCharacter", "[S]\nx\xC3\xA9=1\n", "S", std::nullopt, "", 4, "x\0\0"s,
                 1},
        ReadCase{"KeyListBufferOfTwo", "[S]\nk=1\n", "S", std::nullopt, "", 2, "\0\0"s, 0},
        ReadCase{"KeyListBufferOfOne", "[S]\nk=1\n", "S", std::nullopt, "", 1, "\0"s, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct IntCase {
  const char* name;
  std::string line;  // the whole key line, or "" for none
  int expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class ProfileIntTest : public ProfileEngineTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileIntTest, ParsesLeadingDecimal) {
  // The missing-key case has an empty line here, which leaves a section with a blank line in it
  // and no key.
  WriteBytes(Desktop("t.ini"), "[S]\n" + GetParam().line + "\n");
  // The fallback -99 is the result of no line that has a key, so it shows up only when the key was
  // not found.
  EXPECT_EQ(engine_.GetPrivateProfileInt("S", "k", -99, "t.ini"), GetParam().expected);
}

// Parsing skips blanks, takes a sign and digits and stops at the first other character: "  -7x"
// gives -7 and "3.9" gives 3. A key that exists without digits gives 0, not the fallback. Numbers
// out of range stick to the nearest limit instead of wrapping: 99999999999 gives INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileIntTest,
    ::testing::Values(IntCase{"Plain", "k=42", 42}, IntCase{"SignAndTrailingText", "k=  -7x", -7},
                      IntCase{"PlusSign", "k=+5", 5}, IntCase{"StopsAtPoint", "k=3.9", 3},
                      IntCase{"Quoted", "k=\"12\"", 12}, IntCase{"NoDigits", "k=abc", 0},
                      IntCase{"Empty", "k=", 0}, IntCase{"MissingKey", "", -99},
                      IntCase{"SaturatesHigh", "k=99999999999", INT_MAX},
                      IntCase{"SaturatesLow", "k=-99999999999", INT_MIN},
                      IntCase{"LowestInt", "k=-2147483648", INT_MIN}),
    [](const ::testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileEngineTest, UnreadableFilesGiveDefaults) {
  fs::create_directories(Desktop("dir.ini"));
  // The literal is split after the hex escape because the escape would otherwise take the E of
  // "ELF" as another digit. The suffix s keeps the embedded NULs. The body holds a proper section
  // and key, yet nothing may be read from it; a NUL alone does not cause that, since
  // NulByteHidesNothing still finds its value.
  WriteBytes(Desktop("binary.ini"),
             "\x7F"
             "ELF\0\0\x01[S]\nk=v\n"s);
  // Four ways of having nothing to read: no file, a directory, a binary and an empty name. They
  // must look alike through the calls used here, which give the fallback, an empty key list or no
  // sections. CheckReadable and the tool's exit status are what tell such causes apart.
  for (const std::string file : {"missing.ini", "dir.ini", "binary.ini", ""}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(GetString("S", "k", "d", 255, file), "d");
    EXPECT_EQ(Visible(GetString("S", std::nullopt, "d", 255, file)), "\\0");
    EXPECT_EQ(engine_.GetPrivateProfileInt("S", "k", 7, file), 7);
    EXPECT_TRUE(engine_.SectionNames(file).empty());
  }
}

// ---- File names ----

TEST_F(ProfileEngineTest, BareNameMeansDesktopDirectory) {
  // The desktop directory does not exist yet, so this also shows that the engine creates it. The
  // read by full path then proves that both spellings of the name lead to the same file.
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "v", "new.ini"), 1);
  EXPECT_EQ(ReadBytes(Desktop("new.ini")), "[S]\nk=v\n");
  EXPECT_EQ(GetString("S", "k", "", 255, Desktop("new.ini")), "v");
}

// A name without an exact match finds the file that differs from it only in letter case. This must
// hold for writes as well: a write that took "win.ini" literally would put a second file beside
// "Win.ini", and the listing at the end would show it.
TEST_F(ProfileEngineTest, NameFallsBackToOtherLetterCase) {
  WriteBytes(Desktop("System.ini"), "[boot]\nshell=progman.exe\n");
  WriteBytes(Scratch("Win.ini"), "[windows]\nrun=\n");
  for (const std::string& file : {"System.Ini"s, "system.ini"s, Desktop("SYSTEM.INI")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(GetString("boot", "shell", "", 255, file), "progman.exe");
  }
  ASSERT_EQ(engine_.WritePrivateProfileString("windows", "run", "x", Scratch("win.ini")), 1);
  EXPECT_EQ(ReadBytes(Scratch("Win.ini")), "[windows]\nrun=x\n");
  EXPECT_EQ(DirectoryEntries(directory_.path()), (std::vector<std::string>{"Win.ini", "desktop"}));
}

TEST_F(ProfileEngineTest, SectionNamesInFileOrder) {
  WriteBytes(Desktop("t.ini"), kBom + "[A]\nk=1\n[b]\n[ a ]\n  [C] x\n;[D]\n[E\n[F]\n");
  // "[ a ]" is dropped because it repeats "A" once blanks and letter case are set aside, and the
  // first spelling stays. Text after the closing bracket does no harm, so "C" counts, while the
  // commented "[D]" and the unclosed "[E" are not headers.
  EXPECT_EQ(engine_.SectionNames("t.ini"), (std::vector<std::string>{"A", "b", "C", "F"}));
}

struct TextLinesCase {
  const char* name;
  std::string body;
  std::vector<std::string> expected;
};

void PrintTo(const TextLinesCase& c, std::ostream* os) { *os << c.name; }

class ProfileTextLinesTest : public ProfileEngineTest,
                             public ::testing::WithParamInterface<TextLinesCase> {};

TEST_P(ProfileTextLinesTest, SplitsLines) {
  // Written as "Lines.txt" and read as "lines.TXT", so each case also goes through the search for
  // another letter case.
  WriteBytes(Scratch("Lines.txt"), GetParam().body);
  EXPECT_EQ(engine_.ReadTextLines(Scratch("lines.TXT")), GetParam().expected);
}

// Where lines end in LF, a single CR before it belongs to the ending: "x\r\r\n" gives "x\r". Only
// a file without LF is split at CR, and there "\r\r" yields an empty line. Comments, NULs and
// Latin-1 bytes come back unchanged, but UTF-16 text is returned as UTF-8. An empty file is an
// empty list, which differs from the nullopt of an unreadable one.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileTextLinesTest,
    ::testing::Values(
        TextLinesCase{"Empty", "", {}},
        TextLinesCase{"LastLineWithoutNewline", "a\n\nb", {"a", "", "b"}},
        TextLinesCase{"CrLfAndBom", kBom + "[A]\r\nx\r\r\ny\r", {"[A]", "x\r", "y"}},
        TextLinesCase{"CommentsKept", "; c\n[A] ;x\n", {"; c", "[A] ;x"}},
        TextLinesCase{"NulKept", "a\n\0b\n"s, {"a", "\0b"s}},
        TextLinesCase{"CrOnly", "[A]\rx\r\r;c", {"[A]", "x", "", ";c"}},
        TextLinesCase{"Latin1", "; R\xE9glages\n[mci]\n", {"; R\xE9glages", "[mci]"}},
        TextLinesCase{"Utf16", Utf16(u"\uFEFF[A]\r\nb\u00E9\r\n", false), {"[A]", "b\xC3\xA9"}}),
    [](const ::testing::TestParamInfo<TextLinesCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique within the suite.
      return std::string(info.param.name);
    });

TEST_F(ProfileEngineTest, TextLinesNeedAReadableFile) {
  fs::create_directories(Scratch("folder"));
  WriteBytes(Desktop("only-in-desktop.txt"), "x\n");
  EXPECT_EQ(engine_.ReadTextLines(Scratch("absent.txt")), std::nullopt);
  EXPECT_EQ(engine_.ReadTextLines(Scratch("folder")), std::nullopt);
  // A bare name is not looked up in the desktop directory here, unlike in the profile calls: the
  // file exists there and is still not found.
  EXPECT_EQ(engine_.ReadTextLines("only-in-desktop.txt"), std::nullopt);
}

// ---- Writing ----

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // none: the file does not exist
  std::string section;
  // None removes the whole section, whatever the value is; DeleteSectionIgnoresValue passes a
  // value to show it.
  std::optional<std::string> key;
  // None removes the key. An empty string is a value like others and leaves a line "k=".
  std::optional<std::string> value;
  std::optional<std::string> after;  // none: the file still does not exist
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileWriteTest : public ProfileEngineTest,
                         public ::testing::WithParamInterface<WriteCase> {};

// Compares the whole file rather than just the changed line, so a stray change to comments,
// blanks, line endings or other sections fails the case. The value is then read back, which ties
// the writer's choice of line and quoting to what the reader sees.
TEST_P(ProfileWriteTest, RewritesOnlyWhatChanges) {
  const WriteCase& c = GetParam();
  const std::string file = Desktop("t.ini");
  if (c.before) WriteBytes(file, *c.before);
  const auto key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
  const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;

  ASSERT_EQ(engine_.WritePrivateProfileString(c.section, key, value, "t.ini"), 1);

  const std::optional<std::string> after = ReadBytes(file);
  // Must be an assertion that stops the test: the comparison below dereferences the expected text
  // whenever the file exists.
  ASSERT_EQ(after.has_value(), c.after.has_value());
  if (after) {
    EXPECT_EQ(Visible(*after), Visible(*c.after));
  }
  if (c.key) {
    int count = -1;
    const std::string read = GetString(c.section, c.key, "<none>", 65536, "t.ini", &count);
    EXPECT_EQ(read, c.value.value_or("<none>"));
  }
}

// A new key goes after the last entry of the section's first occurrence, ahead of trailing blanks
// and comments; a new section is set off by one blank line, which is not doubled if present. Added
// lines use the file's own line ending. Values with outer blanks are quoted because the reader
// trims them, and a value already in quotes gets a second pair because the reader strips one. A
// lone quote is no pair and stays bare. Deleting a section takes its comments and blank lines
// along, up to the next header.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"CreatesFileSectionKey", std::nullopt, "S", "k", "v", "[S]\nk=v\n"},
        WriteCase{"NewSectionAfterBlankLine", "[A]\na=1\n", "S", "k", "v",
                  "[A]\na=1\n\n[S]\nk=v\n"},
        WriteCase{"NewSectionAfterLastLineWithoutNewline", "[A]\na=1", "S", "k", "v",
                  "[A]\na=1\n\n[S]\nk=v\n"},
        WriteCase{"NewSectionAfterExistingBlankLine", "[A]\na=1\n\n", "S", "k", "v",
                  "[A]\na=1\n\n[S]\nk=v\n"},
        WriteCase{"NewSectionInEmptyFile", "", "S", "k", "v", "[S]\nk=v\n"},
        WriteCase{"NewKeyBeforeTrailingComments", "[S]\na=1\n\n; next\n[T]\nb=2\n", "S", "k", "v",
                  "[S]\na=1\nk=v\n\n; next\n[T]\nb=2\n"},
        WriteCase{"NewKeyInEmptySection", "[S]\n[T]\n", "s", "k", "v", "[S]\nk=v\n[T]\n"},
        WriteCase{"NewKeyAfterLastLineWithoutNewline", "[S]\na=1", "S", "k", "v",
                  "[S]\na=1\nk=v\n"},
        WriteCase{"NewKeyInFirstOccurrence", "[S]\na=1\n[T]\n[S]\nb=1\n", "S", "k", "v",
                  "[S]\na=1\nk=v\n[T]\n[S]\nb=1\n"},
        WriteCase{"ReplaceKeepsSpellingAndLayout", "; top\n[set]\n  KEY = old  \n;c\nz=1\n", "SET",
                  "key", "new", "; top\n[set]\n  KEY = new\n;c\nz=1\n"},
        WriteCase{"ReplaceKeepsLineEnding", "[S]\nk=old\r\nz=1\n", "S", "k", "new",
                  "[S]\nk=new\r\nz=1\n"},
        WriteCase{"ReplaceFirstDuplicateOnly", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
        WriteCase{"LaterOccurrenceDoesNotCount", "[S]\na=1\n[T]\n[S]\nk=1\n", "S", "k", "2",
                  "[S]\na=1\nk=2\n[T]\n[S]\nk=1\n"},
        WriteCase{"SameValueLeavesFile", "[S]\nk = v \n", "S", "k", "v", "[S]\nk = v \n"},
        WriteCase{"CrLfFileGetsCrLfLines", "[A]\r\na=1\r\n", "S", "k", "v",
                  "[A]\r\na=1\r\n\r\n[S]\r\nk=v\r\n"},
        WriteCase{"ByteOrderMarkKept", kBom + "[S]\nk=1\n", "S", "k", "2", kBom + "[S]\nk=2\n"},
        WriteCase{"QuotesKeepBlanks", std::nullopt, "S", "k", " x\t", "[S]\nk=\" x\t\"\n"},
        WriteCase{"QuotesKeepQuotes", std::nullopt, "S", "k", "\"q\"", "[S]\nk=\"\"q\"\"\n"},
        WriteCase{"LoneQuoteUnquoted", std::nullopt, "S", "k", "\"", "[S]\nk=\"\n"},
        WriteCase{"EmptyValue", std::nullopt, "S", "k", "", "[S]\nk=\n"},
        WriteCase{"NamesLoseBlanks", std::nullopt, " S\t", " k ", "v", "[S]\nk=v\n"},
        WriteCase{"Utf8Value", std::nullopt, "S", "k", "caf\xC3\xA9", "[S]\nk=caf\xC3\xA9\n"},
        WriteCase{"DeleteKeyEveryLine", "[S]\na=1\nk=2\nb=3\nK=4\n[T]\nk=5\n", "S", "k",
                  std::nullopt, "[S]\na=1\nb=3\n[T]\nk=5\n"},
        WriteCase{"DeleteSectionEveryOccurrence", "[A]\na=1\n[S]\nk=1\n; c\n\n[B]\nb=1\n[s]\nx=1\n",
                  "S", std::nullopt, std::nullopt, "[A]\na=1\n[B]\nb=1\n"},
        WriteCase{"DeleteSectionIgnoresValue", "[S]\nk=1\n[T]\n", "S", std::nullopt, "v", "[T]\n"},
        WriteCase{"DeleteMissingKeyLeavesFile", "[S]\na=1", "S", "k", std::nullopt, "[S]\na=1"},
        WriteCase{"DeleteInMissingFileCreatesNothing", std::nullopt, "S", std::nullopt,
                  std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string section;
  std::optional<std::string> key;
  std::optional<std::string> value;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ProfileRefusalTest : public ProfileEngineTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// Tries the same arguments on a file that exists and on one that does not. The listing then shows
// that a refused call has created neither the new file nor a lock or temporary file.
TEST_P(ProfileRefusalTest, LeavesFilesAlone) {
  const RefusalCase& c = GetParam();
  const std::string existing = "[S]\nk=1\n";
  WriteBytes(Desktop("t.ini"), existing);
  const auto key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
  const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;

  EXPECT_EQ(engine_.WritePrivateProfileString(c.section, key, value, "t.ini"), 0);
  EXPECT_EQ(engine_.WritePrivateProfileString(c.section, key, value, "new.ini"), 0);
  EXPECT_EQ(ReadBytes(Desktop("t.ini")), existing);
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"t.ini"});
}

// Refused is what could not be read back as given. A key "a=b" would be stored as "a=b=v" and read
// as key "a" with value "b=v"; a line break would start another line; a key such as "[a" or ";a"
// would look like a header or a comment. Names are judged after trimming, so " " counts as empty.
// Deletes check their names too. Invalid UTF-8 is refused in what is written, although the reader
// accepts it in an existing file.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptySection", "", "k", "v"}, RefusalCase{"BlankSection", " \t", "k", "v"},
        RefusalCase{"BracketInSection", "a]b", "k", "v"},
        RefusalCase{"NewlineInSection", "a\nb", "k", "v"},
        RefusalCase{"CarriageReturnInSection", "a\rb", "k", "v"},
        RefusalCase{"NulInSection", "S\0x"s, "k", "v"},
        RefusalCase{"BadSectionOnDelete", "a]b", std::nullopt, std::nullopt},
        RefusalCase{"EmptyKey", "S", " ", "v"}, RefusalCase{"EqualsInKey", "S", "a=b", "v"},
        RefusalCase{"KeyLikeHeader", "S", "[a", "v"},
        RefusalCase{"KeyLikeComment", "S", " ;a", "v"},
        RefusalCase{"NewlineInKey", "S", "a\nb", "v"}, RefusalCase{"NulInKey", "S", "k\0"s, "v"},
        RefusalCase{"BadKeyOnDelete", "S", "a=b", std::nullopt},
        RefusalCase{"NewlineInValue", "S", "k", "a\nb"},
        RefusalCase{"CarriageReturnInValue", "S", "k", "a\r"},
        RefusalCase{"NulInValue", "S", "k", "a\0b"s},
        RefusalCase{"InvalidUtf8Value", "S", "k", "\xFF"},
        RefusalCase{"InvalidUtf8Key", "S", "\xC3", "v"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A directory can't be rewritten and an empty name denotes no file. Both the put and the delete
// must fail, and the directory must still stand there alone afterwards.
TEST_F(ProfileEngineTest, RefusesToRewriteWhatIsNoFile) {
  fs::create_directories(Desktop("dir.ini"));
  for (const std::string file : {"dir.ini", ""}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(engine_.WritePrivateProfileString("S", "k", "2", file), 0);
    EXPECT_EQ(engine_.WritePrivateProfileString("S", std::nullopt, std::nullopt, file), 0);
  }
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"dir.ini"});
}

// ---- Hostile files ----

struct HostileCase {
  const char* name;
  std::string before;
  std::string section;  // read first, then written
  std::string key;
  std::string expected;  // the value read, "<default>" for none
  std::string putKey;
  std::string putValue;
  std::string after;  // the whole file after the put
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class ProfileHostileFileTest : public ProfileEngineTest,
                               public ::testing::WithParamInterface<HostileCase> {};

// Takes files that are not clean UTF-8 text through a read, a put and a second read. The put
// rewrites the file, so the comparison of all bytes shows whether parts the engine can't decode
// survive the round trip.
TEST_P(ProfileHostileFileTest, ReadsEveryLineAndKeepsEveryByte) {
  const HostileCase& c = GetParam();
  WriteBytes(Desktop("t.ini"), c.before);
  EXPECT_EQ(Visible(GetString(c.section, c.key, "<default>", 255, "t.ini")), Visible(c.expected));
  // Has to stop the test on failure, since the checks after it are about the file this call wrote.
  ASSERT_EQ(engine_.WritePrivateProfileString(c.section, c.putKey, c.putValue, "t.ini"), 1);
  EXPECT_EQ(Visible(ReadBytes(Desktop("t.ini")).value_or("<gone>")), Visible(c.after));
  EXPECT_EQ(GetString(c.section, c.putKey, "<default>", 255, "t.ini"), c.putValue);
}

// Untouched bytes stay as they are: the Latin-1 E9, NULs inside a line, an unpaired surrogate and
// an odd last byte of a UTF-16 file. New text takes the file's encoding: the value E2 82 AC is
// stored as the single unit U+20AC. In a file with CR endings, a new section after "a=1" adds two
// CRs, one to end that line and one for the blank line.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileHostileFileTest,
    ::testing::Values(
        HostileCase{"Latin1Comment", "; R\xE9glages\n[Restrictions]\nMainEnable=False\n",
                    "Restrictions", "MainEnable", "False", "TaskEnable", "False",
                    "; R\xE9glages\n[Restrictions]\nMainEnable=False\nTaskEnable=False\n"},
        HostileCase{"Latin1ValueKept", "[S]\r\nk=caf\xE9\r\nj=1\r\n", "S", "k", "caf\xE9", "j", "2",
                    "[S]\r\nk=caf\xE9\r\nj=2\r\n"},
        HostileCase{"NulLine", "[S]\n\0\0junk\nk=v\n"s, "S", "k", "v", "k", "w",
                    "[S]\n\0\0junk\nk=w\n"s},
        HostileCase{"NulInValue", "[S]\nk=a\0b\n"s, "S", "k", "a\0b"s, "j", "1",
                    "[S]\nk=a\0b\nj=1\n"s},
        HostileCase{"Utf16LittleEndian", Utf16(u"\uFEFF[S]\r\nk=caf\u00E9\r\n", false), "S", "k",
                    "caf\xC3\xA9", "j", "\xE2\x82\xAC",
                    Utf16(u"\uFEFF[S]\r\nk=caf\u00E9\r\nj=\u20AC\r\n", false)},
        HostileCase{"Utf16BigEndianNewSection", Utf16(u"\uFEFF[A]\r\na=\U0001F600\r\n", true), "S",
                    "k", "<default>", "k", "v",
                    Utf16(u"\uFEFF[A]\r\na=\U0001F600\r\n\r\n[S]\r\nk=v\r\n", true)},
        HostileCase{"Utf16UnpairedSurrogateAndOddByteKept",
                    Utf16(u"\uFEFF;\xD800 x\n[S]\nk=1\n", false) + "\x7F", "S", "k", "1", "k", "2",
                    Utf16(u"\uFEFF;\xD800 x\n[S]\nk=2\n", false) + "\x7F"},
        HostileCase{"CrOnlyLines", "[S]\rk=v\r[T]\rt=1\r", "S", "k", "v", "j", "2",
                    "[S]\rk=v\rj=2\r[T]\rt=1\r"},
        HostileCase{"CrOnlyNewSection", "[A]\ra=1", "S", "k", "<default>", "k", "v",
                    "[A]\ra=1\r\r[S]\rk=v\r"},
        HostileCase{"OnlyFirstOfTwoSectionsCounts", "[S]\na=1\n[T]\n[s]\nk=2\n", "S", "k",
                    "<default>", "k", "3", "[S]\na=1\nk=3\n[T]\n[s]\nk=2\n"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A section written at once ends as the same entries written one by one do.
TEST_F(ProfileEngineTest, ASectionAtOnceEqualsItsEntriesOneByOne) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string before;  // empty: no file
    std::string section;
    Entries entries;
  };
  // In the case with a repeated key, one call at a time writes k=1, then j=2, then turns the first
  // line into k=3. The section call must end with the same two lines in the same order, k=3 before
  // j=2, and not append a second k.
  const std::vector<Case> cases = {
      {"a new file", "", "mci", {{"WaveAudio", "wavparse"}, {"Sequencer", "fluiddec"}}},
      {"keys replaced and added amid other sections",
       "; mine\r\n[boot]\r\nshell=x\r\n\r\n[MCI]\r\nwaveaudio=old\r\n; note\r\n\r\n[z]\r\na=1\r\n",
       "mci",
       {{"WaveAudio", "wavparse"}, {" CDAudio ", "cdiocddasrc /dev/cdrom"}}},
      {"a key given twice: the later value", "[s]\n", "s", {{"k", "1"}, {"j", "2"}, {"k", "3"}}},
      {"nothing to change", "[s]\nk=v\n", "s", {{"k", "v"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"once.ini", "each.ini"}) {
      // Both names are used again for each case, and the file of the case before would otherwise
      // serve as the starting text.
      fs::remove(Desktop(name));
      if (!c.before.empty()) WriteBytes(Desktop(name), c.before);
    }
    // The section call can work on the entries together, while the loop below rewrites the file
    // once per entry. The single-key path, pinned down by ProfileWriteTest, serves as the
    // reference, so a change to placement or quoting has to reach both.
    ASSERT_TRUE(engine_.WriteProfileSection(c.section, c.entries, "once.ini").ok());
    for (const auto& [key, value] : c.entries)
      ASSERT_EQ(engine_.WritePrivateProfileString(c.section, key, value, "each.ini"), 1);
    EXPECT_EQ(Visible(ReadBytes(Desktop("once.ini")).value_or("<none>")),
              Visible(ReadBytes(Desktop("each.ini")).value_or("<none>")));
  }
}

// In the first two lists a good entry comes before a bad one. The file must stay unchanged, so the
// entries have to be checked before anything is written. A value with a line break is reported as
// kBadName too.
TEST_F(ProfileEngineTest, ASectionWithOneBadNameIsRefusedWhole) {
  const std::string original = "[s]\nk=v\n";
  WriteBytes(Desktop("t.ini"), original);
  const std::vector<std::vector<std::pair<std::string, std::string>>> refused = {
      {{"a", "1"}, {"b=c", "2"}},
      {{"a", "1"}, {"b", "two\nlines"}},
      {{";a", "1"}},
  };
  for (const auto& entries : refused) {
    EXPECT_EQ(engine_.WriteProfileSection("s", entries, "t.ini").fault, ProfileFault::kBadName);
    EXPECT_EQ(ReadBytes(Desktop("t.ini")), original);
  }
  EXPECT_EQ(engine_.WriteProfileSection("s]", {{"a", "1"}}, "t.ini").fault, ProfileFault::kBadName);
  EXPECT_EQ(ReadBytes(Desktop("t.ini")), original);
}

// Runs as root, which ignores permission bits: a file size limit makes the
// write of the temporary file fail instead.
TEST_F(ProfileEngineTest, FailedWriteLeavesOriginal) {
  // The original is 107 bytes long, well under the limit set below, while the new value of 4096
  // bytes is well over it. Only the rewrite can run into the limit.
  const std::string original = "[S]\nk=" + std::string(100, 'o') + "\n";
  WriteBytes(Desktop("t.ini"), original);
  const std::string bigValue(4096, 'x');

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  small.rlim_cur = 1024;
  // Exceeding the limit raises SIGXFSZ, which kills the process by default. With the signal
  // ignored the write fails with an error that the engine can handle. It has to be ignored before
  // the limit is set and restored only after the limit is lifted.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is checked after the limit is lifted again, because the limit holds for the whole
  // process and would also apply to a report file that GoogleTest writes.
  const int result = engine_.WritePrivateProfileString("S", "k", bigValue, "t.ini");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(Desktop("t.ini")), original);
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"t.ini"});
}

// A regular file stands where a directory is needed, which fails for root as well, unlike missing
// permission bits. The second path needs a further directory below it, so the failure comes one
// level earlier.
TEST_F(ProfileEngineTest, FailsWhereNoDirectoryCanBeMade) {
  WriteBytes(Scratch("plain"), "not a directory");
  EXPECT_EQ(engine_.WritePrivateProfileString("S", "k", "v", Scratch("plain/t.ini")), 0);
  EXPECT_EQ(engine_.WritePrivateProfileString("S", "k", "v", Scratch("plain/sub/t.ini")), 0);
  EXPECT_EQ(ReadBytes(Scratch("plain")), "not a directory");
}

TEST_F(ProfileEngineTest, CreatesMissingDirectories) {
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "v", Scratch("a/b/c/t.ini")), 1);
  EXPECT_EQ(ReadBytes(Scratch("a/b/c/t.ini")), "[S]\nk=v\n");
  EXPECT_EQ(DirectoryEntries(Scratch("a/b/c")), std::vector<std::string>{"t.ini"});
}

TEST_F(ProfileEngineTest, KeepsPermissionBits) {
  WriteBytes(Desktop("t.ini"), "[S]\nk=1\n");
  // A mode that an ordinary umask would not produce for a new file: 022 gives 0644. If the rewrite
  // made a new file without copying the bits, the comparison would show it.
  ASSERT_EQ(chmod(Desktop("t.ini").c_str(), 0604), 0);
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "2", "t.ini"), 1);
  struct stat info {};
  ASSERT_EQ(stat(Desktop("t.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(ProfileEngineTest, NewFileFollowsUmask) {
  // New files start from 0666, so a mask of 027 leaves 0640. A file made by mkstemp would have
  // 0600 and needs its mode set. The mask belongs to the process, so it is put back before the
  // assertion, which could leave the function early.
  const mode_t saved = umask(027);
  const int result = engine_.WritePrivateProfileString("S", "k", "v", "t.ini");
  umask(saved);
  ASSERT_EQ(result, 1);
  struct stat info {};
  ASSERT_EQ(stat(Desktop("t.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ProfileEngineTest, WritesThroughSymbolicLinks) {
  WriteBytes(Scratch("shared/real.ini"), "[S]\nk=1\n");
  fs::create_directories(desktop_);
  // A relative target is resolved from the directory of the link, here the desktop directory, not
  // from the working directory.
  fs::create_symlink("../shared/real.ini", Desktop("linked.ini"));
  // The target does not exist yet. The write has to create it where the link points and must not
  // replace the link with a file.
  fs::create_symlink(Scratch("shared/later.ini"), Desktop("dangling.ini"));

  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "2", "linked.ini"), 1);
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "3", "dangling.ini"), 1);

  // A rewrite that renames a new file over the given name would destroy the link and leave the
  // real file stale. The name has to be resolved first; the listing below also shows that nothing
  // extra stays in the target's directory.
  EXPECT_TRUE(fs::is_symlink(Desktop("linked.ini")));
  EXPECT_TRUE(fs::is_symlink(Desktop("dangling.ini")));
  EXPECT_EQ(ReadBytes(Scratch("shared/real.ini")), "[S]\nk=2\n");
  EXPECT_EQ(ReadBytes(Scratch("shared/later.ini")), "[S]\nk=3\n");
  EXPECT_EQ(DirectoryEntries(Scratch("shared")),
            (std::vector<std::string>{"later.ini", "real.ini"}));
}

// Two links that point at each other lead to no file. Resolving has to end with an error instead
// of going round for good: the write returns 0 and the read gives the fallback.
TEST_F(ProfileEngineTest, SymbolicLinkLoopFails) {
  fs::create_directories(desktop_);
  fs::create_symlink("b.ini", Desktop("a.ini"));
  fs::create_symlink("a.ini", Desktop("b.ini"));
  EXPECT_EQ(engine_.WritePrivateProfileString("S", "k", "v", "a.ini"), 0);
  EXPECT_EQ(GetString("S", "k", "d", 255, "a.ini"), "d");
}

// ---- The command-line tool ----

struct ToolRun {
  // Stays -1 when the program did not start or was ended by a signal, which can't be mistaken for
  // an exit status between 0 and 255.
  int status = -1;
  std::string out;
  std::string err;
};

// Starts a program with output to the two files; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> arguments, std::vector<std::string> env,
            const std::string& outPath, const std::string& errPath) {
  // posix_spawn takes arrays of writable char pointers that end in a null pointer. They point into
  // the by-value parameters, which live until this function returns, so the strings must not be
  // changed once their pointers are stored.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input comes from the null device, so a program that reads it gets end of file and can't hang.
  // Output goes to files rather than pipes, so large output can't block the child while the parent
  // waits for it to exit.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // The path is not searched for, so the first argument has to be a path to the program. The
  // environment given replaces the test's own, and a windir or HOME of the machine has no
  // influence. An error is returned as a number, not through errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit status, or -1 when the process did not exit by itself.
int ExitStatus(pid_t pid) {
  int waitStatus = 0;
  // The test for a negative pid has to come first: waitpid with -1 waits for any child and could
  // take the status of another one that is still running.
  if (pid < 0 || waitpid(pid, &waitStatus, 0) != pid || !WIFEXITED(waitStatus)) return -1;
  return WEXITSTATUS(waitStatus);
}

// Another user than root and the test's own, for files of "a user".
constexpr uid_t kOtherUser = 4242;
// Differs from the user's number, so a check of the group can't pass by comparing with the user
// id.
constexpr gid_t kOtherGroup = 4343;

// Runs the tool, as another user when `asUser` is given.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                const std::string& scratch, std::optional<uid_t> asUser = std::nullopt) {
  std::vector<std::string> command;
  if (asUser) {
    // setpriv switches the ids and then runs the tool in the same process, so the exit status is
    // the tool's own. The group is set to the number of the user id, not to kOtherGroup, and
    // root's supplementary groups are dropped. Changing ids needs a test that runs as root.
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*asUser),
               "--regid=" + std::to_string(*asUser), "--clear-groups"};
  }
  command.push_back(TOLVANE_PROFILE_TOOL);
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The files are opened before setpriv changes the user, so the tool can write to them even when
  // the other user has no rights in the scratch directory.
  const std::string outPath = scratch + "/tool.out";
  const std::string errPath = scratch + "/tool.err";
  ToolRun run;
  run.status = ExitStatus(Spawn(command, env, outPath, errPath));
  run.out = ReadBytes(outPath).value_or("");
  run.err = ReadBytes(errPath).value_or("");
  // Removed again so that they don't appear when a test lists the scratch directory, and don't
  // serve as stale output for the next run.
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

struct ToolStep {
  std::vector<std::string> arguments;
  int status;
  std::string out;
  bool complains;  // something on stderr
};

TEST_F(ProfileEngineTest, ToolCommands) {
  const std::string windir = "windir=" + desktop_;
  const std::string unwritable = Scratch("plain/t.ini");
  WriteBytes(Scratch("plain"), "");
  // The steps share one file and depend on their order. A status of 1 means that the thing asked
  // for is missing, even when a fallback was printed; 2 is a usage error and 3 a failed write. For
  // instance, the first delete of "k" gives 0 and the same command again gives 1. "T.INI" reaches
  // the same file as "t.ini", and "-1" is taken as a value, not as an option.
  const std::vector<ToolStep> steps = {
      {{}, 2, "", true},
      {{"t.ini"}, 2, "", true},
      {{"t.ini", "frob"}, 2, "", true},
      {{"t.ini", "get", "S"}, 2, "", true},
      {{"t.ini", "get", "S", "k", "d", "extra"}, 2, "", true},
      {{"t.ini", "put", "S", "k"}, 2, "", true},
      {{"t.ini", "delete"}, 2, "", true},
      {{"t.ini", "keys"}, 2, "", true},
      {{"t.ini", "sections", "S"}, 2, "", true},
      {{"t.ini", "get", "S", "k"}, 1, "", false},
      {{"t.ini", "get", "S", "k", "fallback"}, 1, "fallback\n", false},
      {{"t.ini", "sections"}, 1, "", false},
      {{"t.ini", "put", "Set", "k", "  padded  "}, 0, "", false},
      {{"t.ini", "put", "Set", "Other", "-1"}, 0, "", false},
      {{"t.ini", "get", "SET", "K", "fallback"}, 0, "  padded  \n", false},
      {{"t.ini", "put", "Set", "a=b", "v"}, 3, "", true},
      {{"t.ini", "keys", "set"}, 0, "k\nOther\n", false},
      {{"t.ini", "keys", "Nope"}, 1, "", false},
      {{"t.ini", "put", "Empty", "e", ""}, 0, "", false},
      {{"t.ini", "get", "Empty", "e", "fallback"}, 0, "\n", false},
      {{"t.ini", "sections"}, 0, "Set\nEmpty\n", false},
      {{"t.ini", "delete", "Set", "k"}, 0, "", false},
      {{"t.ini", "delete", "Set", "k"}, 1, "", false},
      {{"t.ini", "get", "Set", "k"}, 1, "", false},
      {{"T.INI", "delete", "empty"}, 0, "", false},
      {{"t.ini", "delete", "Empty"}, 1, "", false},
      {{"t.ini", "sections"}, 0, "Set\n", false},
      {{unwritable, "put", "S", "k", "v"}, 3, "", true},
  };
  for (const ToolStep& step : steps) {
    std::string shown;
    // Brackets keep empty arguments and padding visible in the trace.
    for (const std::string& argument : step.arguments) shown += "[" + argument + "] ";
    SCOPED_TRACE(shown);
    const ToolRun run = RunTool(step.arguments, {windir}, directory_.path());
    EXPECT_EQ(run.status, step.status);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(!run.err.empty(), step.complains) << run.err;
  }
  // The blank line that led into the deleted section belongs to the one before.
  EXPECT_EQ(ReadBytes(Desktop("t.ini")), "[Set]\nOther=-1\n\n");
}

TEST_F(ProfileEngineTest, ToolHelp) {
  for (const std::string option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    // No environment at all: help has to work without a desktop directory, whereas a real command
    // fails without one, as ToolFindsDesktopDirectory shows.
    const ToolRun run = RunTool({option}, {}, directory_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: tolvane-profile FILE COMMAND")) << run.out;
    EXPECT_NE(run.out.find("$windir"), std::string::npos);
    for (const std::string status :
         {"\n  1  the key or section does not exist", "\n  2  usage error",
          "\n  3  the file could not be written", "\n  4  the file could not be read"}) {
      EXPECT_NE(run.out.find(status), std::string::npos) << status;
    }
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ProfileEngineTest, ToolFindsDesktopDirectory) {
  const std::string home = Scratch("home");
  const std::string config = Scratch("config");
  struct EnvCase {
    std::vector<std::string> env;
    std::string expectedFile;
  };
  // windir comes first and is used as it is. Next is XDG_CONFIG_HOME, then .config under HOME,
  // both with "tolvane/desktop" added. The last case has an empty windir and a relative
  // XDG_CONFIG_HOME, and both are passed over.
  const std::vector<EnvCase> cases = {
      {{"windir=" + desktop_, "XDG_CONFIG_HOME=" + config, "HOME=" + home}, Desktop("t.ini")},
      {{"XDG_CONFIG_HOME=" + config, "HOME=" + home}, config + "/tolvane/desktop/t.ini"},
      {{"windir=", "XDG_CONFIG_HOME=relative", "HOME=" + home},
       home + "/.config/tolvane/desktop/t.ini"},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.expectedFile);
    const ToolRun run = RunTool({"t.ini", "put", "S", "k", "v"}, c.env, directory_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(c.expectedFile), "[S]\nk=v\n");
    fs::remove(c.expectedFile);
  }
  // With none of the three variables set there is no place for a bare name, which counts as a
  // usage error and not as a missing key.
  const ToolRun lost = RunTool({"t.ini", "get", "S", "k"}, {}, directory_.path());
  EXPECT_EQ(lost.status, 2);
  EXPECT_NE(lost.err, "");
}

// ---- Answers of the tool ----

TEST_F(ProfileEngineTest, ToolTellsUnreadableFromMissing) {
  fs::create_directories(Desktop("dir.ini"));
  // These commands have to read the file first, so they end with 4 instead of the 1 that means a
  // missing key. The delete belongs here too, and the fallback must not be printed for a file that
  // can't be read.
  const std::vector<std::vector<std::string>> reads = {
      {"dir.ini", "get", "S", "k", "fallback"},
      {"dir.ini", "keys", "S"},
      {"dir.ini", "sections"},
      {"dir.ini", "delete", "S", "k"},
  };
  for (const std::vector<std::string>& arguments : reads) {
    SCOPED_TRACE(arguments[1]);
    const ToolRun run = RunTool(arguments, {"windir=" + desktop_}, directory_.path());
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
  }
  // The same directory gives 3 for a put: the status follows the command, while the message names
  // the cause in both.
  const ToolRun put =
      RunTool({"dir.ini", "put", "S", "k", "v"}, {"windir=" + desktop_}, directory_.path());
  EXPECT_EQ(put.status, 3);
  EXPECT_NE(put.err.find("is not a regular file"), std::string::npos) << put.err;
}

TEST_F(ProfileEngineTest, ToolPrintsWholeValues) {
  // Lengths just below, at and far above 65536, so that a tool with one buffer of fixed size would
  // cut at least the longest value. The output is one byte longer than the value because of the
  // newline.
  for (const std::size_t length : {65531u, 65535u, 65536u, 200000u}) {
    SCOPED_TRACE(length);
    // Ends in a two-byte character, which a cut would drop whole.
    const std::string value = std::string(length - 2, 'v') + "\xC3\xA9";
    WriteBytes(Desktop("t.ini"), "[S]\nk=" + value + "\n");
    const ToolRun run =
        RunTool({"t.ini", "get", "S", "k"}, {"windir=" + desktop_}, directory_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), length + 1);
    EXPECT_EQ(run.out, value + "\n");
  }
}

// ---- Read-only files ----

TEST_F(ProfileEngineTest, ReadOnlyFileIsLeftAlone) {
  const std::string contents = "[S]\nk=1\n";
  // Root may write in spite of these bits, and replacing a file by a rename does not look at them
  // either. The refusal therefore has to come from the engine checking the mode itself. 0555 shows
  // that it is the missing write bit that counts.
  for (const mode_t mode : {0444, 0400, 0555}) {
    SCOPED_TRACE(mode);
    WriteBytes(Desktop("t.ini"), contents);
    ASSERT_EQ(chmod(Desktop("t.ini").c_str(), mode), 0);
    EXPECT_EQ(engine_.WriteProfileString("S", "k", "2", "t.ini").fault, ProfileFault::kReadOnly);
    EXPECT_EQ(engine_.WriteProfileString("S", "k", std::nullopt, "t.ini").fault,
              ProfileFault::kReadOnly);
    EXPECT_EQ(engine_.WriteProfileString("S", std::nullopt, std::nullopt, "t.ini").fault,
              ProfileFault::kReadOnly);
    // What needs no change needs no write.
    EXPECT_TRUE(engine_.WriteProfileString("S", "k", "1", "t.ini").ok());
    const ToolRun run =
        RunTool({"t.ini", "put", "S", "k", "3"}, {"windir=" + desktop_}, directory_.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("is read-only"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Desktop("t.ini")), contents);
    struct stat info {};
    ASSERT_EQ(stat(Desktop("t.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    // Without the write bit, WriteBytes in the next round could not open the file unless the test
    // runs as root.
    ASSERT_EQ(chmod(Desktop("t.ini").c_str(), 0644), 0);
  }
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"t.ini"});
}

// ---- Writers at once ----

TEST_F(ProfileEngineTest, FourWritersKeepEveryKey) {
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 100;
  fs::create_directories(desktop_);
  // In the shell, $0 is the tool, $1 the file name and $2 the writer's number, so writer 0 puts
  // w0k1, w0k2 and so on. A failed put prints a line, and the loop's exit status would hide it;
  // the output files are checked to be empty for that reason.
  const std::string loop = "for i in $(seq " + std::to_string(kKeysEach) +
                           "); do \"$0\" \"$1\" put S \"w$2k$i\" v || echo \"w$2k$i failed\"; done";
  // Each put reads the file, changes it and writes it back. Without a lock held over all of that,
  // two writers could start from the same text and the later one would wipe out the other's key.
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const std::string name = "writer" + std::to_string(writer);
    writers.push_back(
        Spawn({"/bin/sh", "-c", loop, TOLVANE_PROFILE_TOOL, "t.ini", std::to_string(writer)},
              {"PATH=/usr/bin:/bin", "windir=" + desktop_}, Scratch(name + ".out"),
              Scratch(name + ".err")));
  }
  // The processes are already running side by side; this loop merely collects them in the order of
  // their start.
  for (int writer = 0; writer < kWriters; ++writer) {
    const std::string name = "writer" + std::to_string(writer);
    EXPECT_EQ(ExitStatus(writers[static_cast<std::size_t>(writer)]), 0) << name;
    EXPECT_EQ(ReadBytes(Scratch(name + ".out")), "") << name;
    EXPECT_EQ(ReadBytes(Scratch(name + ".err")), "") << name;
  }
  std::string list;
  const int length = engine_.GetPrivateProfileString("S", std::nullopt, "", list, 1 << 20, "t.ini");
  std::set<std::string> kept;
  // The returned length covers each name with its NUL but not the closing NUL. Cutting the list
  // there keeps the loop from reading one empty name at the end: "a\0b\0\0" has length 4 and gives
  // two names.
  std::istringstream names(list.substr(0, static_cast<std::size_t>(length)));
  for (std::string name; std::getline(names, name, '\0');) kept.insert(name);
  // 4 times 100 different names. A lost update would leave fewer.
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(kWriters * kKeysEach));
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"t.ini"});
}

// Holds the writers' lock of a file, as another writer would.
class HeldLock {
 public:
  explicit HeldLock(std::string path)
      : path_(std::move(path)), fd_(open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    // flock ties the lock to this opening of the file, so an engine in the same process that opens
    // the file itself is kept out as well. A record lock of fcntl would not do that, as it belongs
    // to the process.
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() {
    // The name is removed while the lock is still held. If the descriptor were closed first,
    // another writer could lock this file and then have its name taken away, and a third would
    // create and lock a new one.
    unlink(path_.c_str());
    close(fd_);
  }

 private:
  // Has to stay ahead of fd_: members are initialised in this order, and opening the file uses the
  // path.
  std::string path_;
  int fd_;
};

TEST_F(ProfileEngineTest, WriterGivesUpOnALockHeldTooLong) {
  WriteBytes(Desktop("t.ini"), "[S]\nk=1\n");
  {
    // The name has to match the engine's own lock file for "t.ini": a dot in front and
    // ".tolvane-lock" behind. With another name nothing would be in the way and the write would
    // succeed.
    const HeldLock held(Desktop(".t.ini.tolvane-lock"));
    // A short wait of its own keeps the test quick; the engine of the fixture and the tool use
    // their normal one.
    ProfileEngine impatient(desktop_, std::chrono::milliseconds(50));
    const ProfileStatus status = impatient.WriteProfileString("S", "k", "2", "t.ini");
    EXPECT_EQ(status.fault, ProfileFault::kLocked);
    EXPECT_EQ(status.where, Desktop("t.ini"));
    const ToolRun run =
        RunTool({"t.ini", "put", "S", "k", "3"}, {"windir=" + desktop_}, directory_.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("locked"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Desktop("t.ini")), "[S]\nk=1\n");
  }
  // The inner scope has released the lock, so the same write now succeeds. The listing after it
  // shows that the writer's own lock file is gone too.
  EXPECT_EQ(engine_.WritePrivateProfileString("S", "k", "2", "t.ini"), 1);
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"t.ini"});
}

// ---- Crashes ----

// Polls as fast as it can: what it waits for may last only a moment.
bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is looked at, so it is checked at least once even with
  // a limit of zero. The steady clock is not moved by changes to the system time.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Everything in the directory but `file`, by name and inode.
std::set<std::pair<std::string, ino_t>> EntriesBeside(const std::string& directory,
                                                      const std::string& file) {
  std::set<std::pair<std::string, ino_t>> entries;
  // The directory changes while it is being listed. A file that vanishes between the listing and
  // lstat is left out rather than treated as an error. The inode is kept because a new lock file
  // may bear the name of an old one.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    struct stat info {};
    if (entry.path().filename() != file && lstat(entry.path().c_str(), &info) == 0) {
      entries.emplace(entry.path().filename(), info.st_ino);
    }
  }
  return entries;
}

TEST_F(ProfileEngineTest, KilledWritersLeaveNoDebris) {
  constexpr int kRounds = 100;
  std::string filler = "[Filler]\n";
  // Fills the file to more than 2 MiB, so that a rewrite takes long enough to be caught half-way.
  for (int line = 0; filler.size() < (2u << 20); ++line) {
    filler += "Line" + std::to_string(line) + "=" + std::string(100, 'x') + "\n";
  }
  WriteBytes(Desktop("Tolvane.Ini"), filler);
  int killed = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Taken before the writer starts, so that what earlier killed writers left behind is not
    // mistaken for a sign of this one.
    const auto before = EntriesBeside(desktop_, "Tolvane.Ini");
    const pid_t writer =
        Spawn({TOLVANE_PROFILE_TOOL, "Tolvane.Ini", "put", "S", "k", std::to_string(round)},
              {"windir=" + desktop_}, "/dev/null", "/dev/null");
    ASSERT_GT(writer, 0);
    // Something new beside the file shows the write under way; a writer that
    // found a crash's lock file to reuse may finish first.
    bool exited = false;
    const bool caught = WaitUntil(
        [&] {
          const auto now = EntriesBeside(desktop_, "Tolvane.Ini");
          if (std::any_of(now.begin(), now.end(),
                          [&](const auto& entry) { return !before.contains(entry); })) {
            return true;
          }
          // Doesn't block. Once it returns the pid, the child has been collected and its number
          // may be given to another process, which is why the loop goes on without a kill in that
          // case.
          exited = waitpid(writer, nullptr, WNOHANG) == writer;
          return exited;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(caught) << "round " << round;
    if (exited) continue;
    kill(writer, SIGKILL);
    // Waits until the process is really gone, so it can't change the directory after the next
    // round has taken its snapshot.
    waitpid(writer, nullptr, 0);
    ++killed;
  }
  // Guards the test itself: if most writers finished before they were caught, the checks below
  // would say little about crashes.
  EXPECT_GE(killed, kRounds / 4);
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "last", "Tolvane.Ini"), 1);
  EXPECT_EQ(DirectoryEntries(desktop_), std::vector<std::string>{"Tolvane.Ini"});
  // The result is the same whether or not a killed writer got as far as replacing the file: either
  // the section is added now, or its value is replaced in the same place. A partly written file
  // would differ.
  EXPECT_EQ(ReadBytes(Desktop("Tolvane.Ini")), filler + "\n[S]\nk=last\n");
}

TEST_F(ProfileEngineTest, NextWriteRemovesWhatACrashLeft) {
  WriteBytes(Desktop("t.ini"), "[S]\nk=1\n");
  WriteBytes(Desktop(".t.ini.tolvane-lock"), "");
  // Six characters follow the last dash, the shape of a name from mkstemp, and the text breaks off
  // in the middle of a value. This file and the lock file above have to be gone after the next
  // write.
  WriteBytes(Desktop(".t.ini.tolvane-Ab3xYz"), "[S]\nk=parti");
  // Other files' copies, and names that only look like ours.
  const std::vector<std::string> kept = {".t.ini.tolvane-Ab3xY", ".t.ini.tolvane-notes",
                                         ".u.ini.tolvane-Ab3xYz", "t.ini.tolvane-Ab3xYz"};
  for (const std::string& name : kept) WriteBytes(Desktop(name), "keep");
  ASSERT_EQ(engine_.WritePrivateProfileString("S", "k", "2", "t.ini"), 1);
  std::vector<std::string> expected = kept;
  expected.push_back("t.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(desktop_), expected);
  EXPECT_EQ(ReadBytes(Desktop("t.ini")), "[S]\nk=2\n");
}

// ---- Another user's directory ----

// A user's directory in the scratch tree, and a directory of root's holding
// what a planted link would point at.
class UserDirectoryTest : public ProfileEngineTest {
 protected:
  // Skips the tests unless they run as root. Then it opens the scratch directory, which mkdtemp
  // made with 0700, so that the other user can get through to their home. The "passwd" is a file
  // of the test's own in the scratch tree.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
    ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
    WriteBytes(Root("passwd"), kRootFile);
    fs::create_directories(home_);
    ASSERT_EQ(chown(home_.c_str(), kOtherUser, kOtherGroup), 0);
  }

  std::string Home(const std::string& name) const { return home_ + "/" + name; }
  std::string Root(const std::string& name) const { return rootOwned_ + "/" + name; }

  // Links, directories and files as the user makes them: theirs.
  static void GiveToUser(const std::string& path) {
    // lchown changes the link itself. chown would follow it and hand root's target file to the
    // user, which would undo what the tests set up.
    if (lchown(path.c_str(), kOtherUser, kOtherGroup) != 0) {
      throw std::runtime_error("cannot give away " + path);
    }
  }
  static void UserLink(const std::string& target, const std::string& link) {
    fs::create_symlink(target, link);
    GiveToUser(link);
  }
  static void UserFile(const std::string& path, const std::string& bytes, mode_t mode) {
    WriteBytes(path, bytes);
    GiveToUser(path);
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
  }

  // Runs with the ids of the other user, so the kernel applies that user's rights. The desktop
  // directory is passed as usual, but these tests name their files by full path.
  ToolRun AsUser(const std::vector<std::string>& arguments) const {
    return RunTool(arguments, {"windir=" + desktop_}, directory_.path(), kOtherUser);
  }
  ToolRun AsRoot(const std::vector<std::string>& arguments) const {
    return RunTool(arguments, {"windir=" + desktop_}, directory_.path());
  }

  const std::string kRootFile = "[Secret]\nKey=hunter2\n";
  std::string rootOwned_ = Scratch("etc");
  std::string home_ = Scratch("home");
};

TEST_F(UserDirectoryTest, RootFollowsNoLinkThereTheUserTheirOwn) {
  // Five ways to lead root astray in a directory that the user controls: a link to an existing
  // file, one to a file that a write would create, a link as a directory within the path, a link
  // to another link, and one made by root itself. The last is refused as well, so who owns the
  // link does not settle it.
  UserLink(Root("passwd"), Home("Tolvane.Ini"));
  UserLink(Root("planted"), Home("Win.ini"));
  UserLink(rootOwned_, Home("cfg"));
  UserLink("Tolvane.Ini", Home("chain.ini"));
  fs::create_symlink(Root("passwd"), Home("rootmade.ini"));
  for (const std::string& file : {Home("Tolvane.Ini"), Home("Win.ini"), Home("cfg/System.ini"),
                                  Home("chain.ini"), Home("rootmade.ini")}) {
    SCOPED_TRACE(file);
    const ProfileStatus status =
        engine_.WriteProfileString("Restrictions", "ShutdnEnable", "False", file);
    EXPECT_EQ(status.fault, ProfileFault::kForeignLink);
    EXPECT_EQ(engine_.CheckReadable(file).fault, ProfileFault::kForeignLink);
    // Reading has to stop at the link too; otherwise the contents of a file that only root should
    // see could come back as a value.
    EXPECT_EQ(GetString("Secret", "Key", "unread", 255, file), "unread");
    const ToolRun run = AsRoot({file, "put", "Restrictions", "ShutdnEnable", "False"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("is a link"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadBytes(Root("passwd")), kRootFile);
  // Neither "planted" nor "System.ini" has appeared, nor a lock or temporary file, so root has
  // written nothing through the links.
  EXPECT_EQ(DirectoryEntries(rootOwned_), std::vector<std::string>{"passwd"});
  EXPECT_EQ(DirectoryEntries(home_), (std::vector<std::string>{"Tolvane.Ini", "Win.ini", "cfg",
                                                               "chain.ini", "rootmade.ini"}));

  // The user's own link to their own file works for them, and one to
  // root's file is only as good as their rights there.
  fs::create_directories(Home("dotfiles"));
  GiveToUser(Home("dotfiles"));
  UserFile(Home("dotfiles/Own.ini"), "[Settings]\nOnTop=True\n", 0644);
  UserLink("dotfiles/Own.ini", Home("Own.ini"));
  // Run as the user, the same engine follows the link and keeps it. What is refused depends on who
  // is running, not on links as such.
  const ToolRun own = AsUser({Home("Own.ini"), "put", "Settings", "OnTop", "False"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(ReadBytes(Home("dotfiles/Own.ini")), "[Settings]\nOnTop=False\n");
  EXPECT_TRUE(fs::is_symlink(Home("Own.ini")));
  // Here the link leads to root's file. The user has no right to write there, so the put fails
  // with 3 and the file stays as it was.
  const ToolRun foreign = AsUser({Home("Tolvane.Ini"), "put", "Secret", "Key", "x"});
  EXPECT_EQ(foreign.status, 3);
  EXPECT_EQ(ReadBytes(Root("passwd")), kRootFile);
}

TEST_F(UserDirectoryTest, RootLeavesTheUserTheirFiles) {
  UserFile(Home("real.ini"), "[S]\nk=1\n", 0640);
  // Root rewrites a file of the user's. If the new copy were left with root as its owner, the user
  // could no longer change their own settings, so owner, group and mode have to be carried over.
  ASSERT_TRUE(engine_.WriteProfileString("S", "k", "2", Home("real.ini")).ok());
  // Neither "sub" nor the file exists. Both have to take owner and group from the user's directory
  // above them; the user's own put further down works only because of that.
  ASSERT_TRUE(engine_.WriteProfileString("S", "k", "1", Home("sub/new.ini")).ok());
  for (const std::string& path : {Home("real.ini"), Home("sub"), Home("sub/new.ini")}) {
    SCOPED_TRACE(path);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(info.st_gid, kOtherGroup);
  }
  struct stat real {};
  ASSERT_EQ(stat(Home("real.ini").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  const ToolRun later = AsUser({Home("sub/new.ini"), "put", "S", "k", "3"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(DirectoryEntries(home_), (std::vector<std::string>{"real.ini", "sub"}));
  EXPECT_EQ(DirectoryEntries(Home("sub")), std::vector<std::string>{"new.ini"});
}

TEST_F(UserDirectoryTest, UserMayNotReplaceOrReadRootsFilesThere) {
  const std::string restrictions = "[Restrictions]\nShutdnEnable=False\n";
  // Written by the test as root, so it belongs to root inside a directory of the user's. Write
  // access to the directory would let the user rename another file over it, so the refusal has to
  // come from looking at the file's own permissions.
  WriteBytes(Home("Tolvane.Ini"), restrictions);
  WriteBytes(Home("secret.ini"), kRootFile);
  ASSERT_EQ(chmod(Home("secret.ini").c_str(), 0600), 0);

  const ToolRun put = AsUser({Home("Tolvane.Ini"), "put", "Restrictions", "ShutdnEnable", "True"});
  EXPECT_EQ(put.status, 3);
  EXPECT_NE(put.err.find("is read-only"), std::string::npos) << put.err;
  EXPECT_EQ(ReadBytes(Home("Tolvane.Ini")), restrictions);

  // With mode 0600 the user can't open the file. The tool has to say so with status 4 and print
  // nothing; the fallback would make a forbidden file look like a missing key.
  const ToolRun get = AsUser({Home("secret.ini"), "get", "Secret", "Key", "fallback"});
  EXPECT_EQ(get.status, 4);
  EXPECT_EQ(get.out, "");
  EXPECT_NE(get.err.find("Permission denied"), std::string::npos) << get.err;
  EXPECT_EQ(DirectoryEntries(home_), (std::vector<std::string>{"Tolvane.Ini", "secret.ini"}));
}

}  // namespace
}  // namespace tolvane
