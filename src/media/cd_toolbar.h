// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <array>
#include <cstdint>
#include <memory>

#include "controls/mm_control.h"
#include "mainwindow/strip_host.h"
#include "settings/app_settings.h"

namespace tolvane {

// The drop-down list of track numbers: it says when it is about to open.
class TrackListBox final : public QComboBox {
  Q_OBJECT
 public:
  explicit TrackListBox(QWidget* parent = nullptr);
  void showPopup() override;

 signals:
  void dropDownOpening();
};

// Toolbar 4: the audio-CD player. The device is opened at start-up; on every
// status update the current track is worked out from the play position and
// the table of track starts read when the device was opened.
class CDToolbar final : public QObject {
  Q_OBJECT
 public:
  // The sections go into `container`, the toolbar's own; `device` is the
  // player's own.
  CDToolbar(QWidget& container, StripHost& host, std::unique_ptr<MultimediaDevice> device);

  void ApplyRestrictions(const Restrictions& restrictions);
  // Gives back what `restrictions` allow now, when the media drivers have
  // come after the start.
  void LiftRestrictions(const Restrictions& restrictions);

  // The strip's start-up steps, once its toolbars are laid out: the device
  // opened and its tracks read, then the current track shown.
  void StartUp();
  // Told when the toolbar comes to the front of the strip or goes behind.
  void SetInFront(bool inFront) { MMCDControl->SetInSight(inFront); }
  // The last step of the strip's start-up.
  void AppendTrackNumbers();
  // "&Enable CD Player": the device opened again, for a disc put in since.
  void ReopenCDPlayer();

  void OpenCDDevice(bool withStatusUpdates);
  void ReadTrackTable();
  void ShowTrackCount();
  void FillTrackList();
  void PlaySelectedTrack();
  void UpdateCurrentTrack();

  // Entry 0 is the start of the disc, and one entry past the highest track
  // number an audio disc can carry reads 0.
  static constexpr int kMaxTracks = 99;
  std::array<Milliseconds, kMaxTracks + 2> TrackStart{};
  std::int16_t CurrentTrack = 0;
  Flag CDInitialising = kFalse;

  TrackListBox* TracksList;
  MMControl* MMCDControl;
  QLabel* CurrentTrackLabel;
  QLabel* NumTracksLabel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // False when the device cannot be used: the update stopped there.
  bool TryUpdateCurrentTrack();
  Milliseconds S(int track) const;
  void ShowCurrentTrack(int track);
  void ScanForCurrentTrack();
  void OnPrevClick();
  void OnStopClick();

  StripHost& host_;
};

}  // namespace tolvane
