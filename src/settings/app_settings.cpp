// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/app_settings.h"

namespace tolvane {

// Loads the user's options, the restriction switches and the two alarms from an ini file, and
// writes part of them back. IniFile remembers one registered section and file, so each group of
// reads or writes must follow its own IniRegister call. Loading takes the media restrictions
// first, then the options and the other restrictions, and stops before the alarms if all six
// toolbars turn out to be off.
Flag Restrictions::ToolbarEnabled(int toolbar) const {
  switch (toolbar) {
    case 0:
      return MainEnable;
    case 1:
      return TaskEnable;
    case 2:
      return TimeEnable;
    case 3:
      return InfoEnable;
    case 4:
      return CDPlEnable;
    case 5:
      return MediaEnable;
    default:
      return kFalse;
  }
}

// The loop bound must match the cases of ToolbarEnabled: a number without a case counts as off
// there, and a case beyond the bound would go untested here.
bool Restrictions::AnyToolbarEnabled() const {
  for (int toolbar = 0; toolbar < 6; ++toolbar)
    if (ToolbarEnabled(toolbar)) return true;
  return false;
}

void AppSettings::ReadMediaRestrictions(IniFile& ini, SystemQueries& system,
                                        const std::string& iniFileName) {
  Restrictions& r = restrictions;
  ini.IniRegister("mci", system.GetWindowsDirectory() + "/System.Ini");
  // This and the next read apply to [mci], so both must be done before the registration moves on.
  const bool mciFound = ini.IniSectionExists();
  const bool cdDriver = !ini.IniGetString("CDAudio", "").empty();
  ini.IniRegister("Restrictions", iniFileName);
  // Without a driver the switch is not even read: an empty CDAudio entry gives false although
  // CDPlEnable is set to true.
  r.CDPlEnable = ToFlag(cdDriver && ini.IniGetBool("CDPlEnable", true));
  r.MediaEnable = ToFlag(mciFound && ini.IniGetBool("MediaEnable", true));
}

bool AppSettings::LoadSettings(IniFile& ini, SystemQueries& system, UserInterface& ui,
                               const std::string& iniFileName, const QLocale& timeLocale) {
  Restrictions& r = restrictions;
  // Must come before the toolbar test below, because both media flags start as true and would
  // otherwise count as enabled toolbars.
  ReadMediaRestrictions(ini, system, iniFileName);

  ini.IniRegister("Settings", iniFileName);
  SaveSettingsOnExit = ToFlag(ini.IniGetBool("SaveSettingsOnExit", true));
  SavePos = ToFlag(ini.IniGetBool("SavePos", true));
  OnTop = ToFlag(ini.IniGetBool("OnTop", true));
  ToolTips = ToFlag(ini.IniGetBool("ToolTips", true));
  LeftAlign = ToFlag(ini.IniGetBool("LeftAlign", false));
  AlarmSave = ToFlag(ini.IniGetBool("AlarmSave", true));

  ini.IniRegister("Restrictions", iniFileName);
  r.MainEnable = ToFlag(ini.IniGetBool("MainEnable", true));
  r.TaskEnable = ToFlag(ini.IniGetBool("TaskEnable", true));
  r.TimeEnable = ToFlag(ini.IniGetBool("TimeEnable", true));
  r.InfoEnable = ToFlag(ini.IniGetBool("InfoEnable", true));
  r.SysInfoEnable = ToFlag(ini.IniGetBool("SysInfoEnable", true));
  r.CaptionTimerEnable = ToFlag(ini.IniGetBool("CaptionTimerEnable", true));
  r.AlarmEnable = ToFlag(ini.IniGetBool("AlarmEnable", true));
  r.RunEnable = ToFlag(ini.IniGetBool("RunEnable", true));
  r.WinfoEnable = ToFlag(ini.IniGetBool("WinfoEnable", true));
  r.ShutdnEnable = ToFlag(ini.IniGetBool("ShutdnEnable", true));
  r.ProgsEnable = ToFlag(ini.IniGetBool("ProgsEnable", true));
  r.ScrnSaveEnable = ToFlag(ini.IniGetBool("ScrnSaveEnable", true));

  // The options and restrictions are already stored in the fields by now; only the alarms are left
  // unread.
  if (!r.AnyToolbarEnabled()) {
    ui.MessageBox(QStringLiteral("Tolvane is completely Disabled!"), mb::OK | mb::IconStop,
                  QStringLiteral("Tolvane"));
    return false;
  }

  ini.IniRegister("Alarms", iniFileName);
  alarms.Alarm1 = ini.IniGetString("Alarm1", "");
  alarms.Alarm2 = ini.IniGetString("Alarm2", "");
  alarms.Message1 = ini.IniGetString("Message1", "");
  alarms.Message2 = ini.IniGetString("Message2", "");
  // A message belongs to its alarm time, so it is dropped when no time is stored.
  if (alarms.Alarm1.empty()) alarms.Message1.clear();
  if (alarms.Alarm2.empty()) alarms.Message2.clear();
  if (r.AlarmEnable) {
    // Held fired while the check's message boxes are open, then armed by it.
    alarms.Alarm2Fired = kTrue;
    alarms.Alarm1Fired = kTrue;
    ValidateAlarms(alarms, ui, timeLocale);
  }
  return true;
}

void AppSettings::SaveSettings(IniFile& ini, const std::string& iniFileName,
                               std::int16_t currentToolbar) {
  ini.IniRegister("Alarms", iniFileName);
  // Clearing changes the alarms in memory too, and the empty strings written below replace those
  // stored earlier.
  if (!AlarmSave) {
    alarms.Alarm1.clear();
    alarms.Alarm2.clear();
    alarms.Message1.clear();
    alarms.Message2.clear();
  }
  ini.IniPutString("Alarm1", alarms.Alarm1);
  ini.IniPutString("Alarm2", alarms.Alarm2);
  ini.IniPutString("Message1", alarms.Message1);
  ini.IniPutString("Message2", alarms.Message2);

  ini.IniRegister("Settings", iniFileName);
  ini.IniPutBool("SaveSettingsOnExit", SaveSettingsOnExit);
  // With saving off, the alarms and this switch are still written, so the next start finds it off;
  // all other keys keep their stored values.
  if (!SaveSettingsOnExit) return;
  ini.IniPutBool("SavePos", SavePos);
  ini.IniPutBool("ToolTips", ToolTips);
  ini.IniPutBool("AlarmSave", AlarmSave);
  ini.IniPutBool("LeftAlign", LeftAlign);
  // With SavePos off, an earlier OnTop or Toolbar entry stays in the file unchanged.
  if (SavePos) {
    ini.IniPutBool("OnTop", OnTop);
    ini.IniPutInt("Toolbar", currentToolbar);
  }
  ini.IniRegister("Restrictions", iniFileName);
  ini.IniPutBool("CaptionTimerEnable", restrictions.CaptionTimerEnable);
}

}  // namespace tolvane
