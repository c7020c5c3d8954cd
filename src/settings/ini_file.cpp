// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace tolvane {

namespace {

// Reads and writes strings, integers and booleans in ini files through ProfileServices, using the
// section and file registered last. The typed methods and the listings depend on CheckRegistered,
// which shows an error and lets them return an empty, zero or false result when nothing is
// registered. Booleans travel as words through the string methods. Section names are found by
// scanning the file's lines, while key names come from the profile call; both are passed on as
// NUL-separated lists. Trimming removes spaces only, not tabs.
std::string TrimTrailingBlanks(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

// Converts only a to z and leaves every other byte alone, so the result does not depend on the
// locale.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  });
  return text;
}

// Values are upper-cased before they are compared, so a new entry must be written in capitals.
constexpr std::array<std::string_view, 7> kTrueWords{"YES", "Y", "TRUE", "T", "ON", "1", "-1"};

}  // namespace

// Keeps its own copies, so callers may pass temporary strings, and replaces the earlier pair
// without touching any file.
void IniFile::IniRegister(std::string_view section, std::string_view file) {
  privateSection_ = TrimTrailingBlanks(section);
  privateFile_ = TrimTrailingBlanks(file);
  privateRegistered_ = true;
}

bool IniFile::CheckRegistered() {
  if (privateRegistered_) return true;
  ui_.MessageBox(QStringLiteral("[Section] and FileName Not Registered in Private.Ini!"),
                 mb::OK | mb::IconStop, QStringLiteral("IniFile Logic Error"));
  return false;
}

std::string IniFile::IniGetString(std::string_view key, std::string_view defaultValue) {
  if (!CheckRegistered()) return {};
  std::string buffer;
  const int n = profile_.GetPrivateProfileString(privateSection_, key, defaultValue, buffer,
                                                 ValueSize, privateFile_);
  // The returned count, not the buffer's size, decides the length; zero or less gives an empty
  // string.
  return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string{};
}

std::int16_t IniFile::IniGetInt(std::string_view key, std::int16_t defaultValue) {
  if (!CheckRegistered()) return 0;
  // The result may exceed 16 bits: 70000 is returned as 32767 and -40000 as -32768.
  const int value = profile_.GetPrivateProfileInt(privateSection_, key, defaultValue, privateFile_);
  // Clamped rather than wrapped: a huge stored number must not alias a small one.
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

// The default goes through the same word match as a stored value: "yes " becomes "YES" and is
// true, while a word outside the list is false even when the default is true. Without a
// registration the text is empty, so the result is false.
bool IniFile::IniGetBool(std::string_view key, bool defaultValue) {
  const std::string value =
      TrimTrailingBlanks(UpperCase(IniGetString(key, defaultValue ? "True" : "False")));
  return std::find(kTrueWords.begin(), kTrueWords.end(), value) != kTrueWords.end();
}

int IniFile::IniPutString(std::string_view key, std::string_view value) {
  if (!CheckRegistered()) return 0;
  return profile_.WritePrivateProfileString(privateSection_, key, value, privateFile_);
}

int IniFile::IniPutInt(std::string_view key, std::int16_t value) {
  if (!CheckRegistered()) return 0;
  // The longest value, -32768, takes six characters, so the conversion cannot fail and its error
  // code needs no test.
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return profile_.WritePrivateProfileString(
      privateSection_, key, std::string_view(digits.data(), result.ptr - digits.data()),
      privateFile_);
}

int IniFile::IniPutBool(std::string_view key, bool value) {
  return IniPutString(key, value ? "True" : "False");
}

NameList IniFile::IniGetKeyList() {
  if (!CheckRegistered()) return {};
  std::string buffer;
  // Passing no key asks for the names of the section's keys instead of a value.
  const int n = profile_.GetPrivateProfileString(privateSection_, std::nullopt, "", buffer,
                                                 KeyListSize, privateFile_);
  // Sized one past the count to take in the closing NUL; a section without keys gives a single
  // NUL.
  buffer.resize(static_cast<std::size_t>(n) + 1, '\0');
  return buffer;
}

int IniFile::IniGetSection(SectionTable& table) {
  if (!CheckRegistered()) return 0;
  std::string_view remaining;
  const NameList list = IniGetKeyList();
  // A view into list, which must therefore live until the loop ends.
  remaining = list;
  int count = 0;
  // An empty name marks the end: "A", NUL, "B", NUL, NUL gives two columns.
  while (!remaining.empty() && remaining.front() != '\0') {
    const auto nul = remaining.find('\0');
    const std::string key(remaining.substr(0, nul));
    table.keys.resize(static_cast<std::size_t>(count) + 1);
    table.values.resize(static_cast<std::size_t>(count) + 1);
    table.keys[count] = key;
    table.values[count] = IniGetString(key, "");
    remaining = nul == std::string_view::npos ? std::string_view{} : remaining.substr(nul + 1);
    ++count;
  }
  return count;
}

NameList IniFile::IniSectionList() {
  if (!CheckRegistered()) return {};
  NameList list;
  // A file that cannot be opened has no sections.
  if (auto lines = profile_.ReadTextLines(privateFile_)) {
    for (std::string& line : *lines) {
      const std::string stripped = StripIniComment(line);
      if (stripped.empty() || stripped.front() != '[') continue;
      const auto close = stripped.find(']');
      // The bracket must end the stripped line: "[mci] ; note" counts as a section, "[mci] x" does
      // not. A line without a closing bracket fails the same test.
      if (close != stripped.size() - 1) continue;
      list += stripped.substr(1, close - 1);
      list += '\0';
    }
  }
  // An empty list is two NULs, which IniSectionExists tests for.
  if (list.empty()) return std::string(2, '\0');
  list += '\0';
  return list;
}

bool IniFile::IniSectionExists() {
  const NameList list = IniSectionList();
  if (list.empty() || list == std::string(2, '\0')) return false;
  // NULs around both the names and the search text make only whole names match, so "mci" is not
  // found inside "mci32". Upper-casing both sides makes the search ignore case.
  const std::string haystack = '\0' + UpperCase(list);
  const std::string needle = '\0' + UpperCase(privateSection_) + '\0';
  return haystack.find(needle) != std::string::npos;
}

std::string IniFile::SystemIniValue(std::string_view section, std::string_view key) {
  std::string buffer;
  const int n = profile_.GetPrivateProfileString(section, key, "", buffer, ValueSize, "System.ini");
  // A missing key and an empty value both end here, since the default passed is empty.
  if (n == 0) return "Unknown or Non-existant";
  return buffer.substr(0, static_cast<std::size_t>(n));
}

std::string StripIniComment(std::string& line) {
  const auto semicolon = line.find(';');
  if (semicolon == 0) return {};
  // For "[mci]  ; note" the line becomes "[mci]  " with its blanks, and "[mci]" is returned.
  if (semicolon != std::string::npos) line.resize(semicolon);
  return TrimTrailingBlanks(line);
}

}  // namespace tolvane
