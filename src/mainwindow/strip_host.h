// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/help_engine.h"
#include "platform/keyboard_state.h"
#include "platform/shell.h"
#include "platform/system_queries.h"
#include "platform/types.h"
#include "platform/user_interface.h"
#include "platform/window_services.h"

class QDialog;
class QWidget;

namespace tolvane {

class MenuForm;
class PictureButton;
class SSPanel;
class Twips;

// The strip's cells, in twips: every toolbar lays its sections out in them.
namespace strip {
inline constexpr int kCellSize = 375;     // a section's height, a square cell's side
inline constexpr int kCellMargin = 30;    // from a cell's edge to a button in it
inline constexpr int kButtonSize = 315;   // a picture button's side
inline constexpr int kPanelHeight = 285;  // a captioned panel inside a section
}  // namespace strip

// The one way a toolbar or a tool window reaches the strip it lives on.
//
// The strip (SysForm) is the host; each toolbar is an object of its own that
// the strip builds into its container and owns, and each tool window is
// opened by a command of the strip. Both are handed the host and nothing
// else of the strip: they ask it for the strip's window and control arrays,
// the toolbar in front, the tooltips, the popup menus, modal forms, the ways
// the program ends, and the platform ports they use (window services, system
// queries, keyboard, shell, user interface, clock). None of them holds the
// whole platform.
class StripHost {
 public:
  virtual ~StripHost() = default;

  // --- the strip's window and its control arrays ---
  virtual QWidget& MainForm() = 0;
  virtual HWND MainWindow() = 0;
  virtual const Twips& twips() const = 0;
  // A section of the XBackPnl array in `parent`; moving over it hides the
  // tip, but for the sections that carry tips of their own.
  virtual SSPanel& AddSection(QWidget& parent, int index, int left, int width) = 0;
  // A picture button of the Button array, which ButtonClick serves.
  virtual PictureButton& AddButton(QWidget& section, int index, int left, const char* tag) = 0;

  // --- toolbars ---
  virtual std::int16_t CurrentToolbarNumber() const = 0;
  // Makes `toolbar` the current one and brings it to the front.
  virtual void ShowToolbar(std::int16_t toolbar) = 0;

  // --- start-up steps run by the task list ---
  virtual void DockMainWindow() = 0;
  // Shows the strip and waits, briefly, until the desktop has mapped it.
  virtual void ShowMainWindow() = 0;
  // From now on closing the strip asks first.
  virtual void SetConfirmClose() = 0;

  // --- tooltips ---
  virtual void HideTip() = 0;
  // With the default periods.
  virtual void StartTipTimer() = 0;
  virtual void UnloadTip() = 0;
  // Moving over the widget itself (not over its children) hides the tip window.
  virtual void HideTipOnMouseMove(QWidget& widget) = 0;
  // The tooltip machinery and stay-on-top, anew from the settings.
  virtual void ApplyStayOnTop() = 0;

  // --- menus and forms ---
  virtual MenuForm& Menus() = 0;
  virtual void RefreshMenuState() = 0;
  // Pops up a menu of the menu form at the pointer, then runs the command
  // chosen from it.
  virtual void PopupMenu(const QString& menuName) = 0;
  virtual void RunModal(QDialog& form) = 0;

  // --- ending ---
  virtual void SaveSettings() = 0;
  // Gives the window the caption clock decorates its own title back.
  virtual void RestoreCaption() = 0;
  // Ends the program once the current event is handled, saving nothing;
  // the caller must do nothing more.
  virtual void EndProgram() = 0;
  virtual bool ProgramEnding() const = 0;
  // The program's help file, fixed at start-up.
  virtual const std::string& HelpFile() const = 0;

  // --- the ports ---
  virtual WindowServices& windows() = 0;
  virtual SystemQueries& systemQueries() = 0;
  virtual KeyboardState& keyboard() = 0;
  virtual Shell& shell() = 0;
  virtual UserInterface& ui() = 0;
  virtual Clock& clock() = 0;
  virtual HelpEngine& help() = 0;
};

}  // namespace tolvane
