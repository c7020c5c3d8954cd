// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_services.h"
#include "platform/user_interface.h"

namespace tolvane {

// Names, each closed by NUL, the whole list closed by one more NUL.
using NameList = std::string;

// Row 0 holds key names, row 1 their values, one column per key in file order.
struct SectionTable {
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

// Typed access to one section of one initialisation file at a time: callers
// register the pair, then every read or write applies to it.
class IniFile {
 public:
  static constexpr int KeyListSize = 8192;
  static constexpr int ValueSize = 255;

  IniFile(ProfileServices& profile, UserInterface& ui) : profile_(profile), ui_(ui) {}

  void IniRegister(std::string_view section, std::string_view file);

  std::string IniGetString(std::string_view key, std::string_view defaultValue);
  std::int16_t IniGetInt(std::string_view key, std::int16_t defaultValue);
  bool IniGetBool(std::string_view key, bool defaultValue);
  int IniPutString(std::string_view key, std::string_view value);
  int IniPutInt(std::string_view key, std::int16_t value);
  int IniPutBool(std::string_view key, bool value);
  NameList IniGetKeyList();
  int IniGetSection(SectionTable& table);
  NameList IniSectionList();
  bool IniSectionExists();

  // Needs no registration: a value of the desktop's System.ini, for reports.
  std::string SystemIniValue(std::string_view section, std::string_view key);

  const std::string& privateSection() const { return privateSection_; }
  const std::string& privateFile() const { return privateFile_; }
  bool privateRegistered() const { return privateRegistered_; }

 private:
  // Shows the logic-error message when nothing is registered yet.
  bool CheckRegistered();

  ProfileServices& profile_;
  UserInterface& ui_;
  std::string privateSection_;
  std::string privateFile_;
  bool privateRegistered_ = false;
};

// Cuts a ";" comment off `line` (unless the line starts with it) and returns
// the rest without trailing blanks; `line` itself keeps them.
std::string StripIniComment(std::string& line);

}  // namespace tolvane
