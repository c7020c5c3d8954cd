// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/multimedia_device.h"

namespace tolvane {

// The buttons of a multimedia control, left to right.
enum class MMButton { Prev, Next, Play, Pause, Back, Step, Stop, Record, Eject };
inline constexpr int kMMButtonCount = 9;

// What the program tells the device through the control.
enum class MMCommand {
  Open,
  Close,
  Play,
  Pause,
  Stop,
  Back,
  Step,
  Prev,
  Next,
  Seek,
  Record,
  Eject
};

// One button of the row, drawn in the 3-D look with its picture.
class MMButtonWidget final : public QAbstractButton {
  Q_OBJECT
 public:
  MMButtonWidget(MMButton button, QWidget* parent);
  MMButton button() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MMButton button_;
};

// Draws the picture of `button` centred in `rect`: black, or etched grey when
// the button is greyed. Whole pixels only, enlarged by whole multiples.
void DrawMMPicture(QPainter& painter, const QRect& rect, MMButton button, bool greyed);

// The classic row of multimedia buttons over one device. A click raises the
// button's Click event first and then carries out the button's own action;
// its Completed event follows when that action has finished. A button is
// greyed when it is switched off or the device cannot do its command now.
class MMControl final : public QWidget, private MultimediaEvents {
  Q_OBJECT
 public:
  MMControl(std::unique_ptr<MultimediaDevice> device, QWidget* parent);
  ~MMControl() override;

  void SetButtonVisible(MMButton button, bool visible);
  // Off: greyed whatever the device can do.
  void SetButtonEnabled(MMButton button, bool enabled);
  // Whether a click on the button does anything now.
  bool ButtonAvailable(MMButton button) const;
  MMButtonWidget& ButtonWidget(MMButton button) const;

  void SetDeviceType(const std::string& deviceType) { deviceType_ = deviceType; }
  // The one given, or once open the one the device picked.
  std::string DeviceType() const;
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& FileName() const { return fileName_; }
  // From and To serve the next command only.
  void SetFrom(Milliseconds from) { from_ = from; }
  void SetTo(Milliseconds to) { to_ = to; }
  void SetTrack(int track) { track_ = track; }
  int Track() const { return track_; }
  // Milliseconds between StatusUpdate events while the device is open and the
  // control shown; 0 for none.
  void SetUpdateInterval(int milliseconds);
  int UpdateInterval() const { return updateInterval_; }
  // A control shown but behind other widgets holds its StatusUpdate events
  // until it is in sight again: nothing would show them.
  void SetInSight(bool inSight);

  // Runs a command on the device; its error is kept in Error().
  MciError Command(MMCommand command);
  MciError Error() const { return error_; }
  bool IsOpen() const { return Mode() != MciMode::NotOpen; }

  MciMode Mode() const { return device_->Mode(); }
  Milliseconds Position() const { return device_->Position(); }
  Milliseconds Start() const { return device_->Start(); }
  Milliseconds Length() const { return device_->Length(); }
  int Tracks() const { return device_->Tracks(); }
  // Of the track set with SetTrack.
  Milliseconds TrackPosition() const { return device_->TrackPosition(track_); }

  QSize sizeHint() const override;

 signals:
  void PrevClick();
  void NextClick();
  void PlayClick();
  void PauseClick();
  void BackClick();
  void StepClick();
  void StopClick();
  void RecordClick();
  void EjectClick();
  void PrevCompleted(MciError error);
  void NextCompleted(MciError error);
  // The play under way reached its end, or failed on the way.
  void PlayCompleted(MciError error);
  void PauseCompleted(MciError error);
  void BackCompleted(MciError error);
  void StepCompleted(MciError error);
  void StopCompleted(MciError error);
  void RecordCompleted(MciError error);
  void EjectCompleted(MciError error);
  void StatusUpdate();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CommandCompleted(MciCommand command, MciNotify notify, MciError error) override;
  void OnButtonClicked(MMButton button);
  MciError StandardAction(MMButton button);
  // Prev and Next go to the start of this or the next track of a disc, to the
  // start or the end of anything else, and keep a playing device playing.
  MciError MoveToTrackStart(int trackOffset);
  static bool DeviceCan(MMButton button, MciMode mode, const MciCapabilities& can);
  void RefreshButtons();
  void RefreshStatusTimer();
  void LayOutButtons();

  std::unique_ptr<MultimediaDevice> device_;
  std::array<MMButtonWidget*, kMMButtonCount> buttons_{};
  std::array<bool, kMMButtonCount> enabled_{};
  std::string deviceType_;
  std::string fileName_;
  std::optional<Milliseconds> from_;
  std::optional<Milliseconds> to_;
  int track_ = 0;
  int updateInterval_ = 0;
  bool inSight_ = true;
  MciError error_ = MciError::None;
  QTimer statusTimer_;
};

}  // namespace tolvane
