// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/menu_form.h"

#include <stdexcept>
#include <vector>

namespace tolvane {

namespace {

// Builds the whole tree of popup menus from one flat table and hands out its menus and entries by
// object name. Build() walks the rows in order and turns them into Qt objects owned, directly or
// through submenus, by the root menu, so dropping the root deletes the tree. Menu() and Entry()
// load the tree on demand, and the references they return are good until Unload(). Changes made to
// an entry, such as a check mark, are lost with the tree as well.
struct DesignEntry {
  // Counts from 1 for the root's own entries. A row of level n needs n - 1 submenus open above it,
  // or Build() would reach a null parent.
  int level;
  // Becomes the object name. Lookups by name give back one object, so a name must not be used
  // twice.
  const char* name;
  const char* caption;  // "-" is a separator; a caption of a submenu is its title
  bool submenu;
};

// The tree in display order.
const DesignEntry kDesign[] = {
    {1, "ToolMenu(0)", "S&ystem Toolbar", false},
    {1, "ToolMenu(1)", "Task Mana&ger Toolbar", false},
    {1, "ToolMenu(2)", "&Time Toolbar", false},
    {1, "ToolMenu(3)", "&Info Toolbar", false},
    {1, "ToolMenu(4)", "&CD Toolbar", false},
    {1, "ToolMenu(5)", "&Media Toolbar", false},
    {1, "mnuSep2", "-", false},
    {1, "mnuAccess", "Accessories", true},
    {2, "UtilBtn(13)", "System &Information...", false},
    {2, "UtilBtn(14)", "&Run program...", false},
    {2, "UtilBtn(15)", "Caption &Timer...", false},
    {2, "UtilBtn(16)", "&Media", true},
    {3, "mnuMedia(0)", "&Open Media...", false},
    {3, "mnuMedia(1)", "&Close Media", false},
    {3, "mnuMedia(2)", "-", false},
    {3, "mnuMedia(3)", "&Enable CD Player", false},
    {2, "UtilBtn(17)", "&Alarms", true},
    {3, "Alarm(0)", "&Set Alarms...", false},
    {3, "Alarm(1)", "&Clear Alarms", false},
    {2, "UtilBtn(18)", "&Window Information...", false},
    {2, "UtilBtn(19)", "&Activate Screen Saver", false},
    {1, "mnuSep1", "-", false},
    {1, "menWin", "Shutdown", true},
    {2, "menShutdn(0)", "Restart Windows...", false},
    {2, "menShutdn(1)", "Restart Computer...", false},
    {2, "menShutdn(2)", "&Shutdown Windows", false},
    {2, "menShutdn(3)", "Exit Windows to run a DOS program...", false},
    {1, "mensep1", "-", false},
    {1, "TaskControl", "Task List Controls", true},
    {2, "menTask(0)", "Restore Window", false},
    {2, "menTask(1)", "Minimise Window", false},
    {2, "menTask(2)", "Maximise Window", false},
    {2, "menTask(3)", "Close Window", false},
    {2, "menSep0", "-", false},
    {2, "menTaskActivate", "Windows Task Manager...", false},
    {2, "KillProg", "Kill Window", false},
    {1, "MenSep2", "-", false},
    {1, "menSysExit", "E&xit Tolvane...", false},
    {1, "mnuMinSysTask", "&Minimise Tolvane", false},
    {1, "menSetup", "&Setup Tolvane", false},
    {1, "MenSep3", "-", false},
    {1, "mnuAbout", "&About", false},
};

}  // namespace

MenuForm::MenuForm() = default;
MenuForm::~MenuForm() = default;

void MenuForm::Load() {
  if (!IsLoaded()) Build();
}

void MenuForm::Unload() { winmenu_.reset(); }

void MenuForm::Build() {
  winmenu_ = std::make_unique<QMenu>(QStringLiteral("WinMenu"));
  winmenu_->setObjectName(QStringLiteral("winmenu"));
  // Parents by level: the chain of menus open above the entry being added.
  std::vector<QMenu*> parents{winmenu_.get()};
  for (const DesignEntry& entry : kDesign) {
    // Closes the submenus deeper than this entry. After "mnuMedia(3)" the chain is root,
    // Accessories, Media; "UtilBtn(17)" has level 2, which cuts it to root and Accessories, so
    // Alarms lands beside Media.
    parents.resize(static_cast<std::size_t>(entry.level));
    QMenu& parent = *parents.back();
    const QString name = QString::fromLatin1(entry.name);
    const QString caption = QString::fromUtf8(entry.caption);
    if (entry.submenu) {
      QMenu* sub = parent.addMenu(caption);
      sub->setObjectName(name);
      // The menu and its action share the name: Menu() finds the one by type, Entry() the other.
      sub->menuAction()->setObjectName(name);
      // A popup is a window of its own and does not inherit its parent's font.
      sub->setFont(font_);
      parents.push_back(sub);
    } else if (caption == QLatin1String("-")) {
      parent.addSeparator()->setObjectName(name);
    } else {
      QAction* action = parent.addAction(caption);
      action->setObjectName(name);
      // Only the toolbar entries and the system-information entry ever carry a mark.
      action->setCheckable(name.startsWith(QLatin1String("ToolMenu(")) ||
                           name == QLatin1String("UtilBtn(13)"));
    }
  }
  winmenu_->setFont(font_);
}

QMenu& MenuForm::Menu(const QString& name) {
  Load();
  // findChild() searches below the root and would miss the root itself.
  if (name == winmenu_->objectName()) return *winmenu_;
  auto* menu = winmenu_->findChild<QMenu*>(name);
  if (!menu) throw std::logic_error("no menu " + name.toStdString());
  return *menu;
}

QAction& MenuForm::Entry(const QString& name) {
  Load();
  // Searches all levels. The root's own action has no name, so "winmenu" is a menu but not an
  // entry, and asking for it here throws.
  for (QAction* action : winmenu_->findChildren<QAction*>(name)) return *action;
  throw std::logic_error("no menu entry " + name.toStdString());
}

}  // namespace tolvane
