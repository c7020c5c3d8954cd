// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <map>

#include "controls/ss_controls.h"
#include "mainwindow/resource_monitor.h"
#include "mainwindow/strip_host.h"
#include "platform/keyboard_state.h"
#include "settings/app_settings.h"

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

// Toolbar 0: the free resources and the lock keys. The keyboard and the
// resource monitor watch; the panels only show what they report.
class SystemToolbar final : public QObject {
  Q_OBJECT
 public:
  // The sections and panels go into `container`, the toolbar's own.
  SystemToolbar(QWidget& container, StripHost& host);
  ~SystemToolbar() override;

  // Start-up: the refresh runs.
  void StartTimer() { GetFreeSystemResourcesTimer.start(); }
  // Start-up, after the restrictions: the key panels show the keys' state
  // from the start, not only from their first change.
  void ShowKeyStates();
  // "MainEnable" false: nothing here runs.
  void ApplyRestrictions(const Restrictions& restrictions);

  void ResourceTick() { resourceMonitor_.ResourceTick(); }
  void KeyStateChanged(MhState& monitor);

  QTimer GetFreeSystemResourcesTimer;
  MhState keyNUM{LockKey::NumLock, "keyNUM"};
  MhState keyCAPS{LockKey::CapsLock, "keyCAPS"};
  MhState keySCROLL{LockKey::ScrollLock, "keySCROLL"};
  MhState keyINS{LockKey::Insert, "keyINS"};
  // 0..2 the free resources, 3..6 Num, Caps, Scroll Lock and Insert.
  std::map<int, CaptionColourPanel*> SysPanel;

 private:
  void ShowFigure(int figure, std::int16_t percent);

  StripHost& host_;
  ResourceMonitor resourceMonitor_;
};

}  // namespace tolvane
