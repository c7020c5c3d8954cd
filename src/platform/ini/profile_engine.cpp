// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_engine.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <unordered_set>
#include <utility>

namespace tolvane {
namespace {

// Reads and edits INI files while keeping the layout of the lines it does not touch. IniText
// decodes a file's bytes and splits them into classified lines, which the lookups walk. A write
// builds a new body from those lines, turns it back into the file's encoding and hands it to
// UpdateProfileFile, or hands back nothing when the bytes come out equal. Section and key names
// compare without regard to ASCII case, and lookups see only the first section of a name. The
// lines are views into their IniText, which must outlive whatever is taken from them.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs only, so a stray CR stays part of the text. The result is a view into the
// argument, not a copy.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only: the Windows names these files hold are ASCII, and folding other
// letters would depend on the locale.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as much of `b` as `a` is long.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// Makes set keys that agree with EqualsFolded, so `Path` and `PATH` count as one name.
std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
  return folded;
}

// The top two bits of a continuation byte are 10: 0xA9 passes, 0x41 and 0xC3 do not.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of the UTF-8 sequence at `pos` and its length, or nothing
// when the bytes there are no well-formed sequence. UTF-16 text decoded here
// may hold unpaired surrogates, written as three bytes; `allowSurrogates`
// accepts those.
std::optional<char32_t> Utf8Sequence(std::string_view text, std::size_t pos, std::size_t& length,
                                     bool allowSurrogates = false) {
  // `pos` must lie inside the text, as this byte is read without a check. Use `length` only when a
  // code point comes back.
  const auto lead = static_cast<unsigned char>(text[pos]);
  char32_t codePoint = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  // The lead byte's high bits give the length and its low bits start the code point. For 0xC3 0xA9
  // the length is 2, and 0x03 shifted left by six, joined with 0x29, gives 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Refuses a sequence cut off by the end of the text before the loop reads past it.
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(text[pos + i])) return std::nullopt;
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // `smallest` turns away overlong forms: 0xC0 0xAF would decode to 0x2F, which is below 0x80 and
  // belongs in one byte.
  if (codePoint < smallest || codePoint > 0x10FFFF || (surrogate && !allowSurrogates)) {
    return std::nullopt;
  }
  return codePoint;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    if (!Utf8Sequence(text, pos, length)) return false;
  }
  return true;
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 character. Bytes that are no UTF-8 are characters of their own.
std::string_view CutToCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back from the first byte cut off to its lead byte, three steps at most because a
  // character has up to four bytes. Cutting "aé" (0x61 0xC3 0xA9) to 2 moves `lead` from 2 to 1,
  // where a two-byte sequence would reach 3, so "a" is left.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(text[lead])) --lead;
  std::size_t length = 0;
  // Backs up only for a well-formed character that crosses the limit; stray continuation bytes are
  // cut exactly at the limit.
  if (lead < limit && Utf8Sequence(text, lead, length) && lead + length > limit) {
    return text.substr(0, lead);
  }
  return text.substr(0, limit);
}

// Writes the shortest form: 0x20AC becomes 0xE2 0x82 0xAC. Surrogates pass through the three-byte
// branch unchecked, which DecodeUtf16 relies on.
void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Unpaired surrogates become three-byte sequences of their own, so that
// encoding the text again gives back the same bytes.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::string text;
  text.reserve(bytes.size());
  // The condition leaves out an odd last byte, which IniText keeps apart.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t codePoint = unit(at);
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // extra step below then passes over the second half.
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(text, codePoint);
  }
  return text;
}

std::string EncodeUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  // An upper bound: one ASCII byte becomes two, and longer sequences do not grow.
  bytes.reserve(text.size() * 2);
  const auto append = [&](char32_t unit) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    // Only decoded text and checked names and values get here, all UTF-8.
    const char32_t codePoint = Utf8Sequence(text, pos, length, true).value_or(0xFFFD);
    if (codePoint < 0x10000) {
      append(codePoint);
    } else {
      // Undoes the joining in DecodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits
      // 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
      append(0xD800 + ((codePoint - 0x10000) >> 10));
      append(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

// kOther is a line that lookups pass over: text without '=', a '[' without its ']', or a '=' with
// no name before it. It still counts as content when WithValue looks for a place to insert.
enum class LineKind { kBlank, kComment, kHeader, kKey, kOther };

// `text` and `ending` together are all the characters of the line, so appending both for every
// line gives the body back unchanged.
struct IniLine {
  std::string_view text;    // without its line ending
  std::string_view ending;  // "\n", "\r\n", "\r", or "" on a last line without one
  LineKind kind = LineKind::kOther;
  std::string_view name;        // headers and keys
  std::string_view value;       // keys: as written, quotes kept
  std::size_t valueOffset = 0;  // keys: where the value starts in text
};

IniLine ParseLine(std::string_view text, std::string_view ending) {
  IniLine line;
  line.text = text;
  line.ending = ending;
  const std::string_view body = Trim(text);
  if (body.empty()) {
    line.kind = LineKind::kBlank;
    return line;
  }
  if (body.front() == ';') {
    line.kind = LineKind::kComment;
    return line;
  }
  // A '[' that is never closed stays kOther even if the line holds a '=', so it does not end the
  // section above it. Text after the ']' is ignored but kept in `text`.
  if (body.front() == '[') {
    if (const std::size_t close = body.find(']'); close != std::string_view::npos) {
      line.kind = LineKind::kHeader;
      line.name = Trim(body.substr(1, close - 1));
    }
    return line;
  }
  // In `Size = 10 ` the '=' is at 5, valueOffset becomes 7 and the value is `10`, while the
  // trailing blank stays in `text` alone.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return line;
  const std::string_view key = Trim(text.substr(0, equals));
  if (key.empty()) return line;
  line.kind = LineKind::kKey;
  line.name = key;
  std::size_t valueOffset = equals + 1;
  while (valueOffset < text.size() && IsBlank(text[valueOffset])) ++valueOffset;
  line.valueOffset = valueOffset;
  line.value = Trim(text.substr(valueOffset));
  return line;
}

std::string_view Unquoted(std::string_view value) {
  // The size check keeps a lone quote from counting as both ends. Only one pair comes off, so a
  // value that Encoded wrapped reads back as it was given.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Quotes protect what reading would otherwise strip: surrounding blanks and a
// surrounding pair of quotes.
std::string Encoded(std::string_view value) {
  // An empty value needs no quotes. A value that already has a pair gets a second one, because
  // Unquoted would take the only pair off.
  const bool needsQuotes =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  if (!needsQuotes) return std::string(value);
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  quoted += value;
  quoted += '"';
  return quoted;
}

// A whole file split into classified lines. The views point into the text it
// owns, so it is neither copied nor moved.
class IniText {
 public:
  explicit IniText(std::string bytes) : bytes_(std::move(bytes)) {
    std::string_view raw = bytes_;
    if (raw.starts_with(kUtf16LeByteOrderMark) || raw.starts_with(kUtf16BeByteOrderMark)) {
      utf16_ = true;
      bigEndian_ = raw.starts_with(kUtf16BeByteOrderMark);
      preamble_ = raw.substr(0, 2);
      raw.remove_prefix(2);
      // Kept so that Rendered can put it back; without it an untouched file would seem changed.
      if (raw.size() % 2 != 0) oddByte_ = raw.substr(raw.size() - 1);
      // decoded_ must be filled before body_ points into it, and Split needs body_, so it comes
      // last.
      decoded_ = DecodeUtf16(raw, bigEndian_);
      body_ = decoded_;
    } else {
      if (raw.starts_with(kUtf8ByteOrderMark)) preamble_ = raw.substr(0, kUtf8ByteOrderMark.size());
      body_ = raw.substr(preamble_.size());
    }
    Split();
  }
  IniText(const IniText&) = delete;
  IniText& operator=(const IniText&) = delete;

  const std::string& Bytes() const { return bytes_; }
  std::string_view Body() const { return body_; }
  const std::vector<IniLine>& Lines() const { return lines_; }

  // New lines follow the file's own style, decided by its first line.
  std::string_view NewLineEnding() const {
    if (crOnly_) return "\r";
    // An empty file, or a single line without an ending, gets a plain LF.
    return !lines_.empty() && lines_.front().ending == "\r\n" ? "\r\n" : "\n";
  }

  // A body as the file's bytes: with its byte order mark, in its encoding.
  std::string Rendered(std::string_view body) const {
    // For a body that has not changed this gives the original bytes, and the writers rely on that
    // to notice that there is nothing to write.
    std::string out(preamble_);
    out += utf16_ ? EncodeUtf16(body, bigEndian_) : std::string(body);
    out += oddByte_;
    return out;
  }

 private:
  // CR alone ends lines only in a file without LF, where it cannot be the
  // first half of a CR LF.
  void Split() {
    const std::string_view body = body_;
    crOnly_ =
        body.find('\n') == std::string_view::npos && body.find('\r') != std::string_view::npos;
    const char lineBreak = crOnly_ ? '\r' : '\n';
    std::size_t start = 0;
    // A body that ends in a line break gives no empty line after it; otherwise the last line is
    // stored with an empty ending.
    while (start < body.size()) {
      const std::size_t lineEnd = body.find(lineBreak, start);
      if (lineEnd == std::string_view::npos) {
        lines_.push_back(ParseLine(body.substr(start), {}));
        break;
      }
      std::size_t textEnd = lineEnd;
      // Moves the CR into the ending, so that "a\r\n" splits into "a" and "\r\n" and no value ends
      // in a CR.
      if (!crOnly_ && textEnd > start && body[textEnd - 1] == '\r') --textEnd;
      lines_.push_back(ParseLine(body.substr(start, textEnd - start),
                                 body.substr(textEnd, lineEnd + 1 - textEnd)));
      start = lineEnd + 1;
    }
  }

  // Must not change after construction, like decoded_: the views below and those in lines_ point
  // into one or the other.
  std::string bytes_;
  std::string decoded_;
  std::string_view body_;
  std::string_view preamble_;
  std::string_view oddByte_;
  bool utf16_ = false;
  bool bigEndian_ = false;
  bool crOnly_ = false;
  std::vector<IniLine> lines_;
};

void AppendLine(std::string& out, const IniLine& line) {
  out += line.text;
  out += line.ending;
}

void AppendNewLine(std::string& out, std::string_view text, std::string_view ending) {
  out += text;
  out += ending;
}

// The lines of a section's first occurrence: its header's index and the end
// of its last line. Later occurrences do not count.
struct SectionRange {
  std::size_t header = 0;
  std::size_t end = 0;
};

std::optional<SectionRange> FirstOccurrence(const IniText& text, std::string_view section) {
  // Header names were trimmed when parsed, so the name sought has to be trimmed too.
  section = Trim(section);
  const std::vector<IniLine>& lines = text.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kHeader || !EqualsFolded(lines[i].name, section)) continue;
    // `end` is one past the last line: headers at 4 and 9 give {4, 9}, with the section's content
    // at 5 to 8. An empty section has `end` right after its header.
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::kHeader) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// The first matching key wins. `Key=` gives an empty view rather than nothing, so callers do not
// fall back to their default. The view points into `text`.
std::optional<std::string_view> FindValue(const IniText& text, std::string_view section,
                                          std::string_view key) {
  const std::optional<SectionRange> range = FirstOccurrence(text, section);
  if (!range) return std::nullopt;
  key = Trim(key);
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const IniLine& line = text.Lines()[i];
    if (line.kind == LineKind::kKey && EqualsFolded(line.name, key)) return Unquoted(line.value);
  }
  return std::nullopt;
}

// Names come in file order, each once, spelled as on its first line. A missing section gives an
// empty list, just like one without keys.
std::vector<std::string_view> KeyNames(const IniText& text, std::string_view section) {
  std::vector<std::string_view> names;
  const std::optional<SectionRange> range = FirstOccurrence(text, section);
  if (!range) return names;
  std::unordered_set<std::string> seen;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const IniLine& line = text.Lines()[i];
    if (line.kind == LineKind::kKey && seen.insert(Folded(line.name)).second) {
      names.push_back(line.name);
    }
  }
  return names;
}

// Each name closed by NUL, then one closing NUL; returns the count without the
// closing NUL. A list too long for the buffer is cut (never inside a
// character) and closed by a NUL pair, and the count then leaves out both, as
// on Windows.
int FillNameList(const std::vector<std::string_view>& names, std::string& buffer, int bufferSize) {
  // The names "A" and "BC" make a list of 5 bytes. A buffer of 6 takes it with the closing NUL and
  // the count is 5; a buffer of 5 keeps the first 3 bytes, adds two NULs and the count is 3.
  std::string list;
  for (const std::string_view name : names) {
    list += name;
    list += '\0';
  }
  const auto capacity = static_cast<std::size_t>(bufferSize);
  if (list.size() + 1 <= capacity) {
    buffer = std::move(list);
    buffer += '\0';
    return static_cast<int>(buffer.size() - 1);
  }
  // One byte has no room for the NUL pair, and the subtraction below would wrap around.
  if (capacity == 1) {
    buffer.assign(1, '\0');
    return 0;
  }
  buffer = CutToCharacter(list, capacity - 2);
  const auto count = static_cast<int>(buffer.size());
  buffer.append(2, '\0');
  return count;
}

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; saturates instead of overflowing.
int LeadingInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Taken through long long because the negation of INT_MIN does not fit an int.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    // Clamping at each digit keeps the product within long long however many digits follow.
    // "2147483648" gives 2147483647, "12px" gives 12, and text without leading digits gives 0.
    magnitude = std::min(limit, magnitude * 10 + (text[pos] - '0'));
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

bool HasLineBreakOrNul(std::string_view text) {
  // The length is given because a view made from the literal alone would end at the NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A line break would split the entry into two lines, and text that is not UTF-8 could not be
// turned into UTF-16 for files that use it.
bool IsWritableText(std::string_view text) { return !HasLineBreakOrNul(text) && IsValidUtf8(text); }

// Names that would not read back as themselves once written.
bool IsWritableSection(std::string_view section) {
  // ParseLine closes a header at the first ']', so a section `a]b` would read back as `a`.
  return !section.empty() && section.find(']') == std::string_view::npos && IsWritableText(section);
}

bool IsWritableKey(std::string_view key) {
  // A leading '[' or ';' would turn the line into a header or comment, and a '=' would end the
  // name early. Callers trim first, so a blank cannot hide either character.
  return !key.empty() && key.front() != '[' && key.front() != ';' &&
         key.find('=') == std::string_view::npos && IsWritableText(key);
}

// Returns the whole new body: unchanged, with the value replaced, with a key line inserted, or
// with a new section at the end. The names must already be trimmed and, like the value, checked as
// writable.
std::string WithValue(const IniText& text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::vector<IniLine>& lines = text.Lines();
  const std::string_view ending = text.NewLineEnding();
  const std::optional<SectionRange> range = FirstOccurrence(text, section);
  std::optional<std::size_t> replaceAt;
  std::size_t insertAfter = range ? range->header : 0;
  for (std::size_t i = range ? range->header + 1 : 0; range && i < range->end; ++i) {
    const IniLine& line = lines[i];
    if (line.kind == LineKind::kKey && EqualsFolded(line.name, key)) {
      replaceAt = i;
      break;
    }
    // Ends on the section's last line that is neither blank nor a comment, so a new key goes above
    // the blank lines that set off the next section. With a header at 0, a key at 1 and a blank at
    // 2, it goes after 1.
    if (line.kind == LineKind::kKey || line.kind == LineKind::kOther) insertAfter = i;
  }

  // An equal value stays as it is written, quotes and trailing blanks too.
  if (replaceAt && Unquoted(lines[*replaceAt].value) == value) return std::string(text.Body());

  std::string out;
  out.reserve(text.Body().size() + key.size() + value.size() + 16);
  const std::string encoded = Encoded(value);
  if (replaceAt) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != *replaceAt) {
        AppendLine(out, lines[i]);
        continue;
      }
      // Keeps the key as spelled and the blanks around '=' as laid out.
      out += lines[i].text.substr(0, lines[i].valueOffset);
      out += encoded;
      out += lines[i].ending;
    }
    return out;
  }

  std::string keyLine(key);
  keyLine += '=';
  keyLine += encoded;
  if (range) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      AppendLine(out, lines[i]);
      if (i != insertAfter) continue;
      // A last line without an ending gets one first, or the new key would run on from it.
      if (lines[i].ending.empty()) out += ending;
      AppendNewLine(out, keyLine, ending);
    }
    return out;
  }

  for (const IniLine& line : lines) AppendLine(out, line);
  if (!lines.empty()) {
    if (lines.back().ending.empty()) out += ending;
    // Leaves one blank line before the new section unless the file already ends in one. `a=1`
    // without an ending becomes `a=1`, a blank line, the header and the key line.
    if (lines.back().kind != LineKind::kBlank) out += ending;
  }
  std::string header = "[";
  header += section;
  header += ']';
  AppendNewLine(out, header, ending);
  AppendNewLine(out, keyLine, ending);
  return out;
}

// Every line of the key, in every occurrence of the section, so that none
// comes to light later.
std::string WithoutKey(const IniText& text, std::string_view section, std::string_view key) {
  std::string out;
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    // Decided afresh at each header, so a header of another name ends the section and a repeated
    // one opens it again.
    if (line.kind == LineKind::kHeader) inSection = EqualsFolded(line.name, section);
    const bool drop = inSection && line.kind == LineKind::kKey && EqualsFolded(line.name, key);
    if (!drop) AppendLine(out, line);
  }
  return out;
}

// Drops the header and everything under it, comments and blank lines included, in every occurrence
// of the section. Lines above the first header stay.
std::string WithoutSection(const IniText& text, std::string_view section) {
  std::string out;
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    if (line.kind == LineKind::kHeader) inSection = EqualsFolded(line.name, section);
    if (!inSection) AppendLine(out, line);
  }
  return out;
}

// The read's status is dropped here, so the getters work from the bytes alone; CheckReadable is
// the call that reports it.
std::string ReadProfileText(const std::string& path) {
  ProfileFileRead read = ReadProfileFile(path);
  return std::move(read.bytes);
}

}  // namespace

ProfileEngine::ProfileEngine(std::string desktopDirectory, std::chrono::milliseconds lockWait)
    : desktopDirectory_(std::move(desktopDirectory)), lockWait_(lockWait) {}

// An empty name names no file, not the desktop directory.
std::string ProfileEngine::ProfilePath(std::string_view file) const {
  // A name with a slash anywhere in it is passed on unchanged, while a bare `app.ini` goes into
  // desktopDirectory_.
  if (file.empty() || file.find('/') != std::string_view::npos) return std::string(file);
  return desktopDirectory_ + "/" + std::string(file);
}

int ProfileEngine::GetPrivateProfileString(std::string_view section,
                                           std::optional<std::string_view> key,
                                           std::string_view defaultValue, std::string& buffer,
                                           int bufferSize, std::string_view file) {
  // Cleared before the default is used, so `defaultValue` must not point into `buffer`.
  buffer.clear();
  if (bufferSize <= 0) return 0;
  const IniText text(ReadProfileText(ProfilePath(file)));
  if (!key) return FillNameList(KeyNames(text, section), buffer, bufferSize);
  // One byte is set aside for a closing NUL, though none is stored: a size of 10 gives at most 9
  // bytes, fewer if a character would be split. Defaults are cut in the same way.
  buffer = CutToCharacter(FindValue(text, section, *key).value_or(defaultValue),
                          static_cast<std::size_t>(bufferSize) - 1);
  return static_cast<int>(buffer.size());
}

int ProfileEngine::GetPrivateProfileInt(std::string_view section, std::string_view key,
                                        int defaultValue, std::string_view file) {
  const IniText text(ReadProfileText(ProfilePath(file)));
  const std::optional<std::string_view> value = FindValue(text, section, key);
  // The default stands in only for a missing key; a key whose value has no leading number gives 0.
  return value ? LeadingInteger(*value) : defaultValue;
}

int ProfileEngine::WritePrivateProfileString(std::string_view section,
                                             std::optional<std::string_view> key,
                                             std::optional<std::string_view> value,
                                             std::string_view file) {
  // Callers of this form learn only that the write failed; WriteProfileString returns the status
  // that says why.
  return WriteProfileString(section, key, value, file).ok() ? 1 : 0;
}

ProfileStatus ProfileEngine::WriteProfileString(std::string_view section,
                                                std::optional<std::string_view> key,
                                                std::optional<std::string_view> value,
                                                std::string_view file) {
  // Trimmed before the checks, which look at the first character, and before the edits, which
  // compare against trimmed names.
  section = Trim(section);
  if (key) key = Trim(*key);
  if (!IsWritableSection(section) || (key && !IsWritableKey(*key)) ||
      (key && value && !IsWritableText(*value))) {
    return ProfileStatus{ProfileFault::kBadName, 0, std::string(file)};
  }
  return UpdateProfileFile(
      ProfilePath(file), lockWait_, [&](std::string bytes) -> std::optional<std::string> {
        const IniText text(std::move(bytes));
        // Without a key the whole section goes and `value` is ignored; with a key but no value,
        // just that key goes.
        const std::string body = !key     ? WithoutSection(text, section)
                                 : !value ? WithoutKey(text, section, *key)
                                          : WithValue(text, section, *key, *value);
        std::string updated = text.Rendered(body);
        // Compares whole files as bytes, so storing an equal value or removing an absent key hands
        // back nothing.
        if (updated == text.Bytes()) return std::nullopt;
        return updated;
      });
}

ProfileStatus ProfileEngine::WriteProfileSection(
    std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries,
    std::string_view file) {
  section = Trim(section);
  // Checks every entry before the file is touched, so one bad name or value refuses the whole
  // list.
  const bool writable =
      IsWritableSection(section) && std::all_of(entries.begin(), entries.end(), [](const auto& e) {
        return IsWritableKey(Trim(e.first)) && IsWritableText(e.second);
      });
  if (!writable) return ProfileStatus{ProfileFault::kBadName, 0, std::string(file)};
  return UpdateProfileFile(ProfilePath(file), lockWait_,
                           [&](std::string bytes) -> std::optional<std::string> {
                             // A copy is needed because the loop moves `bytes` away in its first
                             // pass.
                             const std::string original = bytes;
                             for (const auto& [key, value] : entries) {
                               // Parsed again for each entry, as the one before may have moved
                               // lines. Keys not listed stay as they are, and of two entries with
                               // the same key the later one stands. An empty list adds no section.
                               const IniText text(std::move(bytes));
                               bytes = text.Rendered(WithValue(text, section, Trim(key), value));
                             }
                             if (bytes == original) return std::nullopt;
                             return bytes;
                           });
}

ProfileStatus ProfileEngine::CheckReadable(std::string_view file) {
  return ReadProfileFile(ProfilePath(file)).status;
}

std::optional<std::vector<std::string>> ProfileEngine::ReadTextLines(std::string_view file) {
  // Takes the path as given, without ProfilePath. A missing file gives nothing, while an empty one
  // gives an empty list.
  ProfileFileRead read = ReadProfileFile(file);
  if (!read.exists) return std::nullopt;
  const IniText text(std::move(read.bytes));
  std::vector<std::string> lines;
  lines.reserve(text.Lines().size());
  for (const IniLine& line : text.Lines()) {
    // A CR before the newline is already part of the ending; only a last
    // line without a newline can still end in one.
    std::string_view content = line.text;
    if (line.ending.empty() && content.ends_with('\r')) content.remove_suffix(1);
    lines.emplace_back(content);
  }
  return lines;
}

std::vector<std::string> ProfileEngine::SectionNames(std::string_view file) {
  const IniText text(ReadProfileText(ProfilePath(file)));
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const IniLine& line : text.Lines()) {
    // Keeps the first spelling of names that differ only in case. They are copied out because
    // `text` goes when the function returns.
    if (line.kind == LineKind::kHeader && seen.insert(Folded(line.name)).second) {
      names.emplace_back(line.name);
    }
  }
  return names;
}

}  // namespace tolvane
