// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/profile_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <unordered_set>
#include <utility>

namespace tolvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kMaxSymlinkHops = 40;
constexpr mode_t kUsualUmask = 022;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only: the Windows names these files hold are ASCII, and folding other
// letters would depend on the locale.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
  return folded;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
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
      return false;
    }
    if (text.size() - pos < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[pos + i]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    pos += length;
  }
  return true;
}

bool IsUtf8Text(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && IsValidUtf8(bytes);
}

// The longest prefix of at most `limit` bytes that does not end inside a
// character. At most three bytes are given back, so bytes that are not UTF-8
// (a caller's default) still cut near the limit.
std::string_view CutToCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t length = limit;
  for (int backed = 0;
       backed < 3 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80;
       ++backed) {
    --length;
  }
  return text.substr(0, length);
}

enum class LineKind { kBlank, kComment, kHeader, kKey, kOther };

struct IniLine {
  std::string_view text;    // without its line ending
  std::string_view ending;  // "\n", "\r\n", or "" on a last line without one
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
  if (body.front() == '[') {
    if (const std::size_t close = body.find(']'); close != std::string_view::npos) {
      line.kind = LineKind::kHeader;
      line.name = Trim(body.substr(1, close - 1));
    }
    return line;
  }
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
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Quotes protect what reading would otherwise strip: surrounding blanks and a
// surrounding pair of quotes.
std::string Encoded(std::string_view value) {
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

// A whole file split into classified lines. The views point into the content
// it owns, so it is neither copied nor moved.
class IniText {
 public:
  explicit IniText(std::string content) : content_(std::move(content)) {
    isText_ = IsUtf8Text(content_);
    if (!isText_) return;
    std::string_view body = content_;
    hasByteOrderMark_ = body.starts_with(kByteOrderMark);
    if (hasByteOrderMark_) body.remove_prefix(kByteOrderMark.size());
    std::size_t start = 0;
    while (start < body.size()) {
      const std::size_t newline = body.find('\n', start);
      if (newline == std::string_view::npos) {
        lines_.push_back(ParseLine(body.substr(start), {}));
        break;
      }
      std::size_t textEnd = newline;
      if (textEnd > start && body[textEnd - 1] == '\r') --textEnd;
      lines_.push_back(ParseLine(body.substr(start, textEnd - start),
                                 body.substr(textEnd, newline + 1 - textEnd)));
      start = newline + 1;
    }
  }
  IniText(const IniText&) = delete;
  IniText& operator=(const IniText&) = delete;

  // False for bytes that are not UTF-8 text; such a file has no lines.
  bool IsText() const { return isText_; }
  const std::string& Content() const { return content_; }
  const std::vector<IniLine>& Lines() const { return lines_; }

  // New lines follow the file's own style, decided by its first line.
  std::string_view NewLineEnding() const {
    return !lines_.empty() && lines_.front().ending == "\r\n" ? "\r\n" : "\n";
  }

  // The start of a rewritten file: the byte order mark, if the file had one.
  std::string Preamble() const {
    std::string out;
    out.reserve(content_.size() + 256);
    if (hasByteOrderMark_) out += kByteOrderMark;
    return out;
  }

 private:
  std::string content_;
  bool isText_ = false;
  bool hasByteOrderMark_ = false;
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

std::optional<std::string_view> FindValue(const IniText& text, std::string_view section,
                                          std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    if (line.kind == LineKind::kHeader) {
      inSection = EqualsFolded(line.name, section);
    } else if (inSection && line.kind == LineKind::kKey && EqualsFolded(line.name, key)) {
      return Unquoted(line.value);
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> KeyNames(const IniText& text, std::string_view section) {
  section = Trim(section);
  std::vector<std::string_view> names;
  std::unordered_set<std::string> seen;
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    if (line.kind == LineKind::kHeader) {
      inSection = EqualsFolded(line.name, section);
    } else if (inSection && line.kind == LineKind::kKey && seen.insert(Folded(line.name)).second) {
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
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    magnitude = std::min(limit, magnitude * 10 + (text[pos] - '0'));
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritableText(std::string_view text) { return !HasLineBreakOrNul(text) && IsValidUtf8(text); }

// Names that would not read back as themselves once written.
bool IsWritableSection(std::string_view section) {
  return !section.empty() && section.find(']') == std::string_view::npos && IsWritableText(section);
}

bool IsWritableKey(std::string_view key) {
  return !key.empty() && key.front() != '[' && key.front() != ';' &&
         key.find('=') == std::string_view::npos && IsWritableText(key);
}

std::string WithValue(const IniText& text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::vector<IniLine>& lines = text.Lines();
  const std::string_view ending = text.NewLineEnding();
  std::optional<std::size_t> replaceAt;
  std::optional<std::size_t> headerAt;
  std::size_t insertAfter = 0;
  bool inSection = false;
  bool inFirstOccurrence = false;
  for (std::size_t i = 0; i < lines.size() && !replaceAt; ++i) {
    const IniLine& line = lines[i];
    if (line.kind == LineKind::kHeader) {
      inSection = EqualsFolded(line.name, section);
      inFirstOccurrence = inSection && !headerAt;
      if (inFirstOccurrence) headerAt = insertAfter = i;
    } else if (inSection && line.kind == LineKind::kKey && EqualsFolded(line.name, key)) {
      replaceAt = i;
    } else if (inFirstOccurrence &&
               (line.kind == LineKind::kKey || line.kind == LineKind::kOther)) {
      insertAfter = i;
    }
  }

  // An equal value stays as it is written, quotes and trailing blanks too.
  if (replaceAt && Unquoted(lines[*replaceAt].value) == value) return text.Content();

  std::string out = text.Preamble();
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
  if (headerAt) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      AppendLine(out, lines[i]);
      if (i != insertAfter) continue;
      if (lines[i].ending.empty()) out += ending;
      AppendNewLine(out, keyLine, ending);
    }
    return out;
  }

  for (const IniLine& line : lines) AppendLine(out, line);
  if (!lines.empty()) {
    if (lines.back().ending.empty()) out += ending;
    if (lines.back().kind != LineKind::kBlank) out += ending;
  }
  std::string header = "[";
  header += section;
  header += ']';
  AppendNewLine(out, header, ending);
  AppendNewLine(out, keyLine, ending);
  return out;
}

std::string WithoutKey(const IniText& text, std::string_view section, std::string_view key) {
  std::string out = text.Preamble();
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    if (line.kind == LineKind::kHeader) inSection = EqualsFolded(line.name, section);
    const bool drop = inSection && line.kind == LineKind::kKey && EqualsFolded(line.name, key);
    if (!drop) AppendLine(out, line);
  }
  return out;
}

std::string WithoutSection(const IniText& text, std::string_view section) {
  std::string out = text.Preamble();
  bool inSection = false;
  for (const IniLine& line : text.Lines()) {
    if (line.kind == LineKind::kHeader) inSection = EqualsFolded(line.name, section);
    if (!inSection) AppendLine(out, line);
  }
  return out;
}

// ---- Files ----

enum class ReadStatus { kRead, kMissing, kFailed };

struct FileRead {
  ReadStatus status = ReadStatus::kFailed;
  std::string bytes;
  struct stat info {};
};

// Only regular files count; O_NONBLOCK keeps a FIFO from hanging the open.
FileRead ReadFile(const std::string& path) {
  FileRead result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) result.status = ReadStatus::kMissing;
    return result;
  }
  if (fstat(fd, &result.info) != 0 || !S_ISREG(result.info.st_mode)) {
    close(fd);
    return result;
  }
  result.bytes.reserve(static_cast<std::size_t>(result.info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      result.bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      result.status = ReadStatus::kRead;
      break;
    } else if (errno != EINTR) {
      result.bytes.clear();
      break;
    }
  }
  close(fd);
  return result;
}

std::string ReadProfileText(const std::string& path) {
  FileRead read = ReadFile(path);
  return read.status == ReadStatus::kRead ? std::move(read.bytes) : std::string();
}

// Everything up to and including the last '/', or "" for a bare name.
std::string_view DirectoryPrefix(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string DirectoryOf(std::string_view path) {
  const std::string_view prefix = DirectoryPrefix(path);
  if (prefix.empty()) return ".";
  if (prefix.size() == 1) return "/";
  return std::string(prefix.substr(0, prefix.size() - 1));
}

// The program asks for "System.Ini" and "win.ini" where the files are named
// System.ini and Win.ini: a missing name falls back to one that differs only
// in case, the first in byte order when there are several.
std::string WithCaseFallback(std::string path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
  const std::string_view prefix = DirectoryPrefix(path);
  const std::string_view base = std::string_view(path).substr(prefix.size());
  DIR* directory = opendir(DirectoryOf(path).c_str());
  if (directory == nullptr) return path;
  std::string match;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (EqualsFolded(name, base) && (match.empty() || name < match)) match = name;
  }
  closedir(directory);
  if (match.empty()) return path;
  return std::string(prefix) + match;
}

// A settings file may be a link into a shared location: writes go to the
// link's final target, even one that does not exist yet, and keep the link.
std::optional<std::string> WriteTarget(std::string path) {
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : std::string(DirectoryPrefix(path)) + target;
  }
  return std::nullopt;
}

bool MakeDirectories(const std::string& directory) {
  for (std::size_t end = 1; end <= directory.size(); ++end) {
    if (end < directory.size() && directory[end] != '/') continue;
    const std::string part = directory.substr(0, end);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Read, not set: umask() would change it for the whole process for a moment.
mode_t CurrentUmask() {
  const std::string status = ReadProfileText("/proc/self/status");
  const std::string_view label = "\nUmask:";
  const std::size_t at = status.find(label);
  if (at == std::string::npos) return kUsualUmask;
  std::string_view rest = Trim(std::string_view(status).substr(at + label.size()));
  mode_t mask = 0;
  std::size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '7'; ++digits) {
    mask = (mask << 3) | static_cast<mode_t>(rest[digits] - '0');
  }
  return digits > 0 ? (mask & 0777) : kUsualUmask;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The file's permission bits and, where allowed, its owner: an administrator
// editing a user's file must not take it over.
bool CopyAttributes(int fd, const struct stat* original) {
  if (original == nullptr) return fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  if (fchown(fd, original->st_uid, original->st_gid) != 0 && errno != EPERM) return false;
  return fchmod(fd, original->st_mode & 07777) == 0;
}

// A reader sees the old file or the new one, never a part: the contents go to
// a temporary file beside the target, which then replaces it.
bool ReplaceFile(const std::string& path, std::string_view contents, const struct stat* original) {
  const std::string directory = DirectoryOf(path);
  if (original == nullptr && !MakeDirectories(directory)) return false;
  std::string temporary = std::string(DirectoryPrefix(path)) + ".tolvane-ini.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = WriteAll(fd, contents) && CopyAttributes(fd, original) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // Makes the rename itself durable; the data already is.
  if (const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace

ProfileEngine::ProfileEngine(std::string desktopDirectory)
    : desktopDirectory_(std::move(desktopDirectory)) {}

std::string ProfileEngine::ProfilePath(std::string_view file) const {
  if (file.find('/') != std::string_view::npos) return WithCaseFallback(std::string(file));
  return WithCaseFallback(desktopDirectory_ + "/" + std::string(file));
}

int ProfileEngine::GetPrivateProfileString(std::string_view section,
                                           std::optional<std::string_view> key,
                                           std::string_view defaultValue, std::string& buffer,
                                           int bufferSize, std::string_view file) {
  buffer.clear();
  if (bufferSize <= 0) return 0;
  const IniText text(ReadProfileText(ProfilePath(file)));
  if (!key) return FillNameList(KeyNames(text, section), buffer, bufferSize);
  buffer = CutToCharacter(FindValue(text, section, *key).value_or(defaultValue),
                          static_cast<std::size_t>(bufferSize) - 1);
  return static_cast<int>(buffer.size());
}

int ProfileEngine::GetPrivateProfileInt(std::string_view section, std::string_view key,
                                        int defaultValue, std::string_view file) {
  const IniText text(ReadProfileText(ProfilePath(file)));
  const std::optional<std::string_view> value = FindValue(text, section, key);
  return value ? LeadingInteger(*value) : defaultValue;
}

int ProfileEngine::WritePrivateProfileString(std::string_view section,
                                             std::optional<std::string_view> key,
                                             std::optional<std::string_view> value,
                                             std::string_view file) {
  section = Trim(section);
  if (key) key = Trim(*key);
  if (file.empty() || !IsWritableSection(section) || (key && !IsWritableKey(*key)) ||
      (key && value && !IsWritableText(*value))) {
    return 0;
  }
  const std::optional<std::string> target = WriteTarget(ProfilePath(file));
  if (!target) return 0;
  FileRead original = ReadFile(*target);
  if (original.status == ReadStatus::kFailed) return 0;
  const bool existed = original.status == ReadStatus::kRead;
  const IniText text(std::move(original.bytes));
  // Rewriting would lose what could not be read as text.
  if (!text.IsText()) return 0;

  const std::string updated = !key     ? WithoutSection(text, section)
                              : !value ? WithoutKey(text, section, *key)
                                       : WithValue(text, section, *key, *value);
  if (updated == text.Content()) return 1;
  return ReplaceFile(*target, updated, existed ? &original.info : nullptr) ? 1 : 0;
}

std::optional<std::vector<std::string>> ProfileEngine::ReadTextLines(std::string_view file) {
  FileRead read = ReadFile(WithCaseFallback(std::string(file)));
  if (read.status != ReadStatus::kRead) return std::nullopt;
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
    if (line.kind == LineKind::kHeader && seen.insert(Folded(line.name)).second) {
      names.emplace_back(line.name);
    }
  }
  return names;
}

}  // namespace tolvane
