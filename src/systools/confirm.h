// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/user_interface.h"

namespace tolvane {

// "YES", "NO" or "DODGY" (an answer that was neither).
QString ConfirmAction(UserInterface& ui, const QString& phrase);

// What a confirmed exit does, in this order, before the program ends.
struct ExitSteps {
  std::function<void()> saveSettings;
  std::function<void()> restoreCaption;
  std::function<void()> unloadTip;
  std::function<void()> quitHelp;
  std::function<void()> terminate;
};

// Returns 1 when the user declines; on Yes runs the exit steps and returns 0,
// after which the caller must do nothing more: the program is ending.
std::int16_t ConfirmExit(UserInterface& ui, const ExitSteps& steps);

}  // namespace tolvane
