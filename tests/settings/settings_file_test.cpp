// SPDX-License-Identifier: GPL-3.0-or-later
// The strip's settings read from and saved to files an editor or another
// system left in odd shapes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "sim_platform.h"

namespace tolvane {
namespace {

using namespace std::string_literals;
using sim::SimPlatform;

// Little-endian UTF-16 with a byte order mark, of ASCII text.
std::string Utf16(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    // The zero byte is appended as a char because a C string holding only a NUL would append
    // nothing. So "[" becomes the bytes 5B 00.
    bytes += '\0';
  }
  return bytes;
}

class SettingsFileTest : public testing::Test {
 protected:
  // Starts from fresh defaults, so a passing check can't rest on a value left by an earlier load
  // or set by the test before saving.
  bool Load() {
    settings = AppSettings{};
    return settings.LoadSettings(ini, sim.system(), sim.ui(), sim.IniFileName());
  }

  SimPlatform sim;
  // Must stay below sim, since members are built in declaration order and this initializer reads
  // sim.
  IniFile ini{*sim.platform().profile, *sim.platform().ui};
  AppSettings settings;
};

struct RestrictingFile {
  const char* name;
  std::string systemIni;
  std::string tolvaneIni;
};

TEST_F(SettingsFileTest, OddFilesStillRestrictEveryToolbar) {
  const std::string restrictions =
      "[Restrictions]\nMainEnable=False\nTaskEnable=False\nTimeEnable=False\nInfoEnable=False\n";
  const std::string crOnly =
      "[Restrictions]\rMainEnable=False\rTaskEnable=False\r"
      "TimeEnable=False\rInfoEnable=False\r";
  // The s suffix keeps the NUL and the newline after it. As a plain C string the text would stop
  // at "; " and the [Restrictions] header would become part of the comment.
  const RestrictingFile files[] = {
      {"Latin-1 comment", "[mci]\nCDAudio=cdda\n", "; R\xE9glages\n" + restrictions},
      {"NUL in a line", "[mci]\nCDAudio=cdda\n", "; \0\n"s + restrictions},
      {"UTF-16", Utf16("[mci]\r\nCDAudio=cdda\r\n"), Utf16(restrictions)},
      {"CR line ends", "[boot]\r[mci]\rCDAudio=cdda\r", crOnly},
  };
  for (const RestrictingFile& file : files) {
    SCOPED_TRACE(file.name);
    SimPlatform::WriteFile(sim.SystemIniName(), file.systemIni);
    SimPlatform::WriteFile(sim.IniFileName(), file.tolvaneIni);
    ASSERT_TRUE(Load());
    EXPECT_EQ(settings.restrictions.MainEnable, kFalse);
    EXPECT_EQ(settings.restrictions.TaskEnable, kFalse);
    EXPECT_EQ(settings.restrictions.TimeEnable, kFalse);
    EXPECT_EQ(settings.restrictions.InfoEnable, kFalse);
    // Neither key is in the file, so these two come from the CDAudio driver in system.ini. They
    // show that the odd shape of that file was read as well, and they keep one toolbar enabled so
    // that Load succeeds.
    EXPECT_EQ(settings.restrictions.CDPlEnable, kTrue);
    EXPECT_EQ(settings.restrictions.MediaEnable, kTrue);
  }
}

TEST_F(SettingsFileTest, ExitSaveKeepsTheLinesItDoesNotWrite) {
  const std::string before = "; R\xE9glages de l'\xE9quipe\n[Settings]\nOnTop=False\n\xAB x \xBB\n";
  SimPlatform::WriteFile(sim.IniFileName(), before);
  // Differs from the default of True, so finding it False after Load proves it went through the
  // file. OnTop works the other way round: the file says False and the save puts True over it.
  settings.ToolTips = kFalse;
  settings.alarms.Alarm1 = "7:30 pm";
  settings.SaveSettings(ini, sim.IniFileName(), 2);
  const std::string after = SimPlatform::ReadFile(sim.IniFileName());
  EXPECT_TRUE(after.starts_with("; R\xE9glages de l'\xE9quipe\n[Settings]\n")) << after;
  EXPECT_NE(after.find("\n\xAB x \xBB\n"), std::string::npos) << after;
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.ToolTips, kFalse);
  EXPECT_EQ(settings.OnTop, kTrue);
  EXPECT_EQ(settings.alarms.Alarm1, "7:30 pm");
}

TEST_F(SettingsFileTest, ExitSaveLeavesAReadOnlyFile) {
  const std::string before = "[Settings]\nToolTips=True\n";
  SimPlatform::WriteFile(sim.IniFileName(), before);
  ASSERT_EQ(chmod(sim.IniFileName().c_str(), 0444), 0);
  settings.ToolTips = kFalse;
  settings.SaveSettings(ini, sim.IniFileName(), 2);
  EXPECT_EQ(SimPlatform::ReadFile(sim.IniFileName()), before);
  struct stat info {};
  ASSERT_EQ(stat(sim.IniFileName().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions, which must still be 0444. A save
  // that made the file writable or put a new one in its place would show up here.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace tolvane
