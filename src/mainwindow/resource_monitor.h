// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "controls/ss_controls.h"
#include "platform/keyboard_state.h"
#include "platform/system_queries.h"
#include "platform/user_interface.h"

namespace tolvane {

// Caption colours of the key panels.
inline const QColor kKeyOnColour{0x80, 0x00, 0x00};   // dark red
inline const QColor kKeyOffColour{0x80, 0x80, 0x80};  // grey

// A 3-D panel whose caption is drawn in a colour of the program's choosing:
// inset, with a one-pixel bevel and the caption centred, as the System
// toolbar's panels are.
class CaptionColourPanel final : public SSPanel {
  Q_OBJECT
 public:
  explicit CaptionColourPanel(QWidget* parent = nullptr);
  void SetCaptionColour(const QColor& colour);
  const QColor& captionColour() const { return captionColour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor captionColour_ = colours::Text;
};

// An invisible key-state monitor: it keeps the state of one lock key and
// raises Change each time a report changes it. A disabled monitor ignores
// reports.
class MhState final : public QObject {
  Q_OBJECT
 public:
  MhState(LockKey key, const char* name);

  LockKey key() const { return key_; }
  bool Value() const { return value_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // The keyboard's word on the key.
  void Report(bool on);

 signals:
  void Change();

 private:
  LockKey key_;
  bool value_ = false;
  bool enabled_ = true;
};

// The free-resource panels and the low-resource warning, which ends the program.
class ResourceMonitor {
 public:
  // `endProgram` ends the program at once, without saving anything.
  ResourceMonitor(SystemQueries& system, UserInterface& ui, std::function<void()> endProgram);

  // One refresh: the three figures are read first, then each panel in turn
  // shows its figure and, when it is below 20, the warning follows and the
  // program ends. Does nothing while a warning is up or once the program is
  // ending.
  void ResourceTick(SSPanel& systemPanel, SSPanel& gdiPanel, SSPanel& userPanel);

 private:
  SystemQueries& system_;
  UserInterface& ui_;
  std::function<void()> endProgram_;
  bool warningShown_ = false;
  // The figures the panels show, once shown.
  std::array<std::optional<std::int16_t>, 3> shown_;
};

}  // namespace tolvane
