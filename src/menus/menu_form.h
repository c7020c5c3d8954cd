// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QString>
#include <memory>

namespace tolvane {

// The hidden form that owns every popup menu. It is loaded from its design
// state (all entries visible, enabled, unchecked) when a menu is needed and
// unloaded after most commands, so each load starts afresh.
class MenuForm {
 public:
  MenuForm();
  ~MenuForm();

  // The font of every menu from the next load on.
  void SetFont(const QFont& font) { font_ = font; }

  void Load();
  void Unload();
  bool IsLoaded() const { return static_cast<bool>(winmenu_); }

  // A menu or entry by its control name, e.g. "winmenu", "UtilBtn(17)",
  // "ToolMenu(3)"; loads the form first. A submenu's entry is its menu action.
  QMenu& Menu(const QString& name);
  QAction& Entry(const QString& name);

 private:
  void Build();
  QFont font_;
  std::unique_ptr<QMenu> winmenu_;
};

}  // namespace tolvane
