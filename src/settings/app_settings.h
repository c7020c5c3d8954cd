// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <string>

#include "clock/alarm_model.h"
#include "platform/system_queries.h"
#include "platform/types.h"
#include "platform/user_interface.h"
#include "settings/ini_file.h"

namespace tolvane {

// The switches an administrator sets in the "Restrictions" section; true allows.
struct Restrictions {
  Flag MainEnable = kTrue;
  Flag TaskEnable = kTrue;
  Flag TimeEnable = kTrue;
  Flag InfoEnable = kTrue;
  Flag CDPlEnable = kTrue;
  Flag MediaEnable = kTrue;
  Flag SysInfoEnable = kTrue;
  Flag CaptionTimerEnable = kTrue;
  Flag AlarmEnable = kTrue;
  Flag RunEnable = kTrue;
  Flag WinfoEnable = kTrue;
  Flag ShutdnEnable = kTrue;
  Flag ProgsEnable = kTrue;
  Flag ScrnSaveEnable = kTrue;

  // The six flags that decide which toolbars exist, by toolbar number.
  Flag ToolbarEnabled(int toolbar) const;
  bool AnyToolbarEnabled() const;
};

// The user's options, read once at start and written once at a confirmed exit.
class AppSettings {
 public:
  Flag SaveSettingsOnExit = kTrue;
  Flag SavePos = kTrue;
  Flag OnTop = kTrue;
  Flag ToolTips = kTrue;
  Flag LeftAlign = kFalse;
  Flag AlarmSave = kTrue;
  Restrictions restrictions;
  AlarmTexts alarms;

  // Returns false when every toolbar is restricted: the user has been told and
  // the program must end without writing anything. The stored alarms are
  // read as times of `timeLocale`.
  bool LoadSettings(IniFile& ini, SystemQueries& system, UserInterface& ui,
                    const std::string& iniFileName, const QLocale& timeLocale = QLocale::system());

  // The two restrictions that hang on the media drivers: CDPlEnable needs
  // System.ini [mci] "CDAudio", MediaEnable the [mci] section, and then each
  // its switch in the settings file.
  void ReadMediaRestrictions(IniFile& ini, SystemQueries& system, const std::string& iniFileName);

  void SaveSettings(IniFile& ini, const std::string& iniFileName, std::int16_t currentToolbar);
};

}  // namespace tolvane
