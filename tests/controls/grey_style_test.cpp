// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/grey_style.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

namespace tolvane {
namespace {

// The menu as drawn, with one entry in the given state beside a plain one.
QImage DrawnMenu(GreyStyle& style, bool checkable, bool checked) {
  QMenu menu;
  menu.setStyle(&style);
  QAction* marked = menu.addAction(QStringLiteral("&Time Toolbar"));
  marked->setCheckable(checkable);
  marked->setChecked(checked);
  menu.addAction(QStringLiteral("&About"))->setCheckable(true);
  menu.adjustSize();
  return menu.grab().toImage();
}

TEST(GreyStyleMenus, OnlyACheckedEntryShowsAMark) {
  GreyStyle style;
  const QImage plain = DrawnMenu(style, false, false);
  EXPECT_EQ(DrawnMenu(style, true, false), plain) << "an unchecked entry draws an empty box";
  EXPECT_NE(DrawnMenu(style, true, true), plain) << "a checked entry draws no mark";
}

}  // namespace
}  // namespace tolvane
