// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/info_toolbar.h"

#include <QIcon>
#include <QMouseEvent>

#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/command_names.h"
#include "mainwindow/run_program.h"
#include "systools/about_box.h"

namespace tolvane {

namespace {

// A captioned panel of the about section, of the XBackPnl array.
SSPanel& AddTitle(StripHost& host, SSPanel& section, int index, int left, int width,
                  const QString& caption, const QString& tag) {
  SSPanel& title = host.AddSection(section, index, left, width);
  title.SetCaption(caption);
  title.SetBevelOuter(Bevel::Inset);
  title.setProperty("tag", tag);
  // Places the title again, now with the panel height, and halves the rest of the cell to centre
  // it from top to bottom.
  host.twips().Place(title, left, (strip::kCellSize - strip::kPanelHeight) / 2, width,
                     strip::kPanelHeight);
  return title;
}

// A click on the icon, a press and a release of the first button on it,
// opens the about box.
class OpenAboutOnClick final : public QObject {
 public:
  // The icon is the parent and deletes this filter with itself, so nobody has to keep a pointer to
  // it. The host is held by reference and must outlive the icon.
  OpenAboutOnClick(QLabel& icon, StripHost& host) : QObject(&icon), host_(host) {
    icon.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
      return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // False lets the event go on to the label, so the other buttons keep their usual handling.
    if (mouse->button() != Qt::LeftButton) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      pressed_ = true;
    } else if (pressed_) {
      // Cleared before the box opens, so each opening needs a new press. The second press of a
      // double click arrives as another event type, and its release therefore opens nothing.
      pressed_ = false;
      // Qt sends the release to the widget that took the press, even when the pointer has left it.
      // The test lets the user cancel a click by dragging off the icon.
      if (static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
        OpenAboutBox(host_);
    }
    return true;
  }

 private:
  StripHost& host_;
  bool pressed_ = false;
};

}  // namespace

InfoToolbar::InfoToolbar(QWidget& container, StripHost& host) : QObject(&container) {
  // Positions and widths are in twips. The buttons mostly follow each other in steps of 330; the
  // wider steps to 1770 and 3480 set groups apart.
  SSPanel& tools = host.AddSection(container, 14, 0, 4170);
  host.AddButton(tools, button::kSystemToolbar, 30, "System Toolbar");
  host.AddButton(tools, button::kTaskToolbar, 360, "Task Manager Toolbar");
  host.AddButton(tools, button::kTimeToolbar, 690, "Time Toolbar");
  host.AddButton(tools, button::kCDToolbar, 1020, "CD Player Toolbar");
  host.AddButton(tools, button::kMediaToolbar, 1350, "Media Toolbar");
  host.AddButton(tools, button::kSystemInformation, 1770, "System Information...");
  // Made by hand because it has no number among the button constants. No row of the command table
  // describes it, so its click is connected here and ApplyRestrictions handles its switches.
  RunProg = new PictureButton(&tools);
  RunProg->setObjectName(QStringLiteral("RunProg"));
  RunProg->setProperty("tag", QStringLiteral("Run Program..."));
  host.twips().Place(*RunProg, 2100, strip::kCellMargin, strip::kButtonSize, strip::kButtonSize);
  // With `this` as the context, the connection ends when the toolbar is destroyed.
  connect(RunProg, &QAbstractButton::clicked, this, [&host] { RunProgram(host); });
  host.AddButton(tools, button::kSetAlarms, 2430, "Set/Unset Alarms...");
  host.AddButton(tools, button::kCaptionTime, 2760, "Caption Time Setup...");
  host.AddButton(tools, button::kWindowInformation, 3090, "Window Information...");
  host.AddButton(tools, button::kShutdown, 3480, "Shut Windows down...");
  host.AddButton(tools, button::kScreenSaver, 3810, "Activate Screen Saver");

  SSPanel& help = host.AddSection(container, 21, 4200, strip::kCellSize);
  host.AddButton(help, button::kHelp, 30, "Tolvane Help...");

  SSPanel& about = host.AddSection(container, 18, 4590, 4035);
  AddTitle(host, about, 19, 360, 1365, QStringLiteral("Tolvane"),
           QStringLiteral("A collection of useful problem solvers in one utility. Saves memory, "
                          "saves time!"));
  AddTitle(host, about, 20, 1650, 2325, QStringLiteral("Desktop Utility Collection"),
           QStringLiteral("Can be made into your 'Shell' and displays a choice of related "
                          "information, with easy menu access to other information."));
  TolvaneIcon = new QLabel(&about);
  TolvaneIcon->setObjectName(QStringLiteral("TolvaneIcon"));
  host.twips().Place(*TolvaneIcon, 60, strip::kCellMargin, strip::kButtonSize, strip::kButtonSize);
  // The emblem drawn nearest above the cell's size, made smaller smoothly.
  QIcon emblem;
  for (const char* name : {"tolvane.png", "tolvane-32.png", "tolvane-48.png"})
    emblem.addFile(QStringLiteral(":/images/") + QLatin1String(name));
  // The label must be placed before this, since its size decides which size of pixmap is asked
  // for.
  TolvaneIcon->setPixmap(emblem.pixmap(TolvaneIcon->size()));
  new OpenAboutOnClick(*TolvaneIcon, host);
}

void InfoToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  // Uses the same two switches as the row of the numbered Run Program button; either one being
  // false is enough. It only disables: a call with both true leaves the button as it is.
  if (!restrictions.RunEnable || !restrictions.ProgsEnable) RunProg->setEnabled(false);
}

}  // namespace tolvane
