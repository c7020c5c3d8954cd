// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "mainwindow/command_names.h"
#include "platform/types.h"
#include "settings/app_settings.h"

namespace tolvane {

class SysForm;

// What a restriction does to a menu entry.
enum class WhenRestricted { Disabled, Hidden };
// The menu form after a command of its menus.
enum class MenuAfter { Unloaded, KeptLoaded };

// One command of the strip: the button or the menu entry that runs it, the
// restriction switches that take it away, and what follows it. A row with
// neither `toolbar` nor `run` only carries a restriction (a separator hidden
// with its menu, or a command still to be built).
struct Command {
  std::optional<int> button;
  QString entryName;
  // Any of these false takes the command away.
  std::array<Flag Restrictions::*, 2> restrictions{};
  WhenRestricted whenRestricted = WhenRestricted::Disabled;
  MenuAfter menuAfter = MenuAfter::Unloaded;
  // ButtonClick brings the current toolbar to the front afterwards.
  bool showsToolbarAfterButton = true;
  // The toolbar it makes the current one and brings to the front.
  std::optional<std::int16_t> toolbar;
  std::function<void(SysForm&)> run;

  bool IsRestrictedBy(const Restrictions& restrictions) const;
  // Shows its menu entry allowed, or hidden or disabled as the command is restricted.
  void AllowEntry(QAction& entry, bool allowed) const;
};

// Every command, in the order of the menu tree and then the buttons.
std::span<const Command> Commands();
const Command* CommandOfButton(int index);
const Command* CommandOfEntry(const QString& name);

}  // namespace tolvane
