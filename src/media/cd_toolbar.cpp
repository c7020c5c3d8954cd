// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/cd_toolbar.h"

#include <QMouseEvent>
#include <algorithm>

#include "controls/ss_controls.h"
#include "controls/twips.h"

namespace tolvane {
namespace {

// Builds the audio-CD toolbar and keeps its track label, track list and buttons in step with the
// disc. StartUp opens the device and copies the start of each track into TrackStart; from then on
// the control's status updates lead to TryUpdateCurrentTrack, which compares the play position
// with that table and corrects CurrentTrack and the label. Choosing a track or pressing Prev goes
// the other way: the start is looked up in the table, set as the From position and played. The
// table must therefore be read before any position can be matched. The widths and gaps are in
// twips.
constexpr int kListPanelWidth = 2190;
constexpr int kControlPanelWidth = 2430;
constexpr int kLabelPanelWidth = 3945;
constexpr int kSectionGap = 30;

QString CurrentTrackText(int track) { return QStringLiteral("Current Track: %1").arg(track); }

}  // namespace

TrackListBox::TrackListBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
}

// The signal goes out before the base class opens the list, so FillTrackList, connected directly,
// has put the numbers in by the time the popup is laid out.
void TrackListBox::showPopup() {
  emit dropDownOpening();
  QComboBox::showPopup();
}

CDToolbar::CDToolbar(QWidget& container, StripHost& host, std::unique_ptr<MultimediaDevice> device)
    : QObject(&container), host_(host) {
  const Twips& twips = host.twips();
  // Each section starts one gap after the last: the controls at 2190 + 30 = 2220, the labels at
  // 2220 + 2430 + 30 = 4680.
  const int controlLeft = kListPanelWidth + kSectionGap;
  const int labelsLeft = controlLeft + kControlPanelWidth + kSectionGap;
  SSPanel& listPanel = host.AddSection(container, 15, 0, kListPanelWidth);
  SSPanel& controlPanel = host.AddSection(container, 16, controlLeft, kControlPanelWidth);
  SSPanel& labelPanel = host.AddSection(container, 17, labelsLeft, kLabelPanelWidth);
  listPanel.SetCaption(QStringLiteral(" List of tracks: "));
  listPanel.SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  controlPanel.SetCaption(QStringLiteral("Panel3D2"));

  TracksList = new TrackListBox(&listPanel);
  TracksList->setObjectName(QStringLiteral("TracksList"));
  TracksList->setProperty("tag", QStringLiteral("List of Tracks on the CD"));
  twips.Place(*TracksList, 1200, strip::kCellMargin, 945, strip::kButtonSize);
  connect(TracksList, &TrackListBox::dropDownOpening, this, &CDToolbar::FillTrackList);
  // activated comes only from a choice by the user, even of the entry already selected, so a track
  // can be replayed and refilling the list starts nothing.
  connect(TracksList, &QComboBox::activated, this, [this] {
    host_.HideTip();
    PlaySelectedTrack();
    host_.StartTipTimer();
  });

  MMCDControl = new MMControl(std::move(device), &controlPanel);
  MMCDControl->setObjectName(QStringLiteral("MMCDControl"));
  MMCDControl->setProperty("tag", QStringLiteral("CD Player controls"));
  // The program handles Prev, Next, Play and Stop; Pause and Eject are the
  // device's own, and a disc has nothing to record or step through.
  for (const MMButton hidden : {MMButton::Back, MMButton::Step, MMButton::Record})
    MMCDControl->SetButtonVisible(hidden, false);
  twips.Place(*MMCDControl, strip::kCellMargin, strip::kCellMargin,
              kControlPanelWidth - 2 * strip::kCellMargin, strip::kButtonSize);
  connect(MMCDControl, &MMControl::PlayClick, this, &CDToolbar::UpdateCurrentTrack);
  connect(MMCDControl, &MMControl::StatusUpdate, this, &CDToolbar::UpdateCurrentTrack);
  connect(MMCDControl, &MMControl::PrevClick, this, &CDToolbar::OnPrevClick);
  // OnPrevClick has by then stored the new number in CurrentTrack; only the label is left to
  // write.
  connect(MMCDControl, &MMControl::PrevCompleted, this,
          [this] { CurrentTrackLabel->setText(CurrentTrackText(CurrentTrack)); });
  // The next status update brings the number in line with the position.
  connect(MMCDControl, &MMControl::NextCompleted, this,
          [this] { CurrentTrackLabel->setText(CurrentTrackText(CurrentTrack)); });
  connect(MMCDControl, &MMControl::StopClick, this, &CDToolbar::OnStopClick);
  connect(MMCDControl, &MMControl::StopCompleted, this, [this] {
    CurrentTrackLabel->setText(CurrentTrackText(1));
    CurrentTrack = 1;
  });

  CurrentTrackLabel = new QLabel(QStringLiteral("Current Track: 0"), &labelPanel);
  CurrentTrackLabel->setObjectName(QStringLiteral("CurrentTrackLabel"));
  CurrentTrackLabel->setProperty("tag", QStringLiteral("Currently playing Track"));
  twips.Place(*CurrentTrackLabel, 90, 60, 1800, 255);
  NumTracksLabel = new QLabel(QStringLiteral("No. of tracks: 0"), &labelPanel);
  NumTracksLabel->setObjectName(QStringLiteral("NumTracksLabel"));
  NumTracksLabel->setProperty("tag", QStringLiteral("Number of Tracks on the loaded CD"));
  twips.Place(*NumTracksLabel, 2010, 60, 1845, 255);
  for (QLabel* label : {CurrentTrackLabel, NumTracksLabel}) label->installEventFilter(this);
}

// This only ever disables; LiftRestrictions only ever enables. Neither undoes the other when its
// condition does not hold.
void CDToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  if (!restrictions.CDPlEnable) MMCDControl->setEnabled(false);
}

void CDToolbar::LiftRestrictions(const Restrictions& restrictions) {
  if (restrictions.CDPlEnable) MMCDControl->setEnabled(true);
}

// The base class's result is passed on, so the labels still receive the press after the tip is
// hidden.
bool CDToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) host_.HideTip();
  return QObject::eventFilter(watched, event);
}

// The order matters: CurrentTrack is 1 so that the first update starts from the disc's beginning,
// the table is read once the device is open, and CDInitialising is cleared before the last call,
// which would otherwise return without doing anything.
void CDToolbar::StartUp() {
  CurrentTrack = 1;
  OpenCDDevice(true);
  ReadTrackTable();
  CDInitialising = kFalse;
  UpdateCurrentTrack();
}

void CDToolbar::AppendTrackNumbers() {
  // The list stops at kMaxTracks, the highest number TrackStart is meant to hold. Entries are
  // added to what is there, so a caller that refills the list clears it first.
  const int tracks = std::min(MMCDControl->Tracks(), kMaxTracks);
  for (int track = 1; track <= tracks; ++track) TracksList->addItem(QString::number(track));
}

void CDToolbar::OpenCDDevice(bool withStatusUpdates) {
  // The device finishes Open before it returns, and its positions are
  // milliseconds from the start of the disc: nothing to set for either.
  MMCDControl->SetDeviceType("CDAudio");
  MMCDControl->Command(MMCommand::Open);
  if (withStatusUpdates) MMCDControl->SetUpdateInterval(1000);
}

void CDToolbar::ReadTrackTable() {
  const int tracks = std::min(MMCDControl->Tracks(), kMaxTracks);
  for (int track = 1; track <= tracks; ++track) {
    // The track is selected first because TrackPosition takes no argument and answers for the
    // selected one.
    MMCDControl->SetTrack(track);
    TrackStart[static_cast<std::size_t>(track)] = MMCDControl->TrackPosition();
  }
}

void CDToolbar::ReopenCDPlayer() {
  // Every error on the way is ignored and the next step runs.
  OpenCDDevice(false);
  ReadTrackTable();
  // The quiet form is used here: a device that is not open raises no message box, and the steps
  // below still run.
  TryUpdateCurrentTrack();
  TracksList->clear();
  MMCDControl->Command(MMCommand::Open);
  TracksList->setEnabled(true);
  NumTracksLabel->setText(QStringLiteral("No.of tracks: %1").arg(MMCDControl->Tracks()));
  CurrentTrackLabel->setText(CurrentTrackText(CurrentTrack));
  AppendTrackNumbers();
}

void CDToolbar::ShowTrackCount() {
  NumTracksLabel->setText(QStringLiteral("No. of tracks: %1").arg(MMCDControl->Tracks()));
}

void CDToolbar::FillTrackList() {
  TracksList->clear();
  // A disc with one track, or none, leaves the list empty, and PlaySelectedTrack ignores such a
  // list too.
  if (MMCDControl->Tracks() <= 1) return;
  AppendTrackNumbers();
}

void CDToolbar::PlaySelectedTrack() {
  if (TracksList->currentText().isEmpty() || TracksList->count() <= 1) return;
  const int track = TracksList->currentText().toInt();
  MMCDControl->SetFrom(S(track));
  CurrentTrackLabel->setText(CurrentTrackText(track));
  CurrentTrack = static_cast<std::int16_t>(track);
  MMCDControl->Command(MMCommand::Play);
  // On a 12-track disc, track 12 turns Next off and Prev on, track 1 turns Prev off and Next on,
  // and track 5 turns both on.
  const bool last = track == MMCDControl->Tracks();
  const bool first = !last && track == 1;
  MMCDControl->SetButtonEnabled(MMButton::Next, !last);
  MMCDControl->SetButtonEnabled(MMButton::Prev, !first);
}

void CDToolbar::UpdateCurrentTrack() {
  if (!TryUpdateCurrentTrack())
    host_.ui().MessageBox(
        QStringLiteral("Another CD Player is already loaded, please close it down."), mb::OK,
        QString());
}

bool CDToolbar::TryUpdateCurrentTrack() {
  // Counts as success, so UpdateCurrentTrack shows no message while the flag is set.
  if (CDInitialising) return true;
  // A device that did not open is held by another program.
  if (!MMCDControl->IsOpen()) return false;
  ShowTrackCount();
  const int c = CurrentTrack;
  // CurrentTrack can be 0 after Prev on track 1. Exactly at the start the display goes to track 1;
  // any later position is looked up by a scan.
  if (c <= 1) {
    if (MMCDControl->Position() == S(c)) {
      ShowCurrentTrack(1);
    } else if (MMCDControl->Position() > S(c)) {
      ScanForCurrentTrack();
    }
  } else if (c < MMCDControl->Tracks()) {
    // Between the two starts nothing changes. With starts 0, 200000 and 420000 and CurrentTrack 2
    // on a longer disc, position 300000 is left alone, while 450000 is past S(3) and causes a
    // scan.
    if (MMCDControl->Position() > S(c + 1) || MMCDControl->Position() < S(c)) ScanForCurrentTrack();
  } else {
    // On the last track a position past its start is ordinary play and changes nothing; only a
    // position before it calls for a scan.
    if (MMCDControl->Position() == S(c)) {
      ShowCurrentTrack(MMCDControl->Tracks());
    } else if (MMCDControl->Position() < S(c)) {
      ScanForCurrentTrack();
    }
  }
  return true;
}

Milliseconds CDToolbar::S(int track) const {
  // Valid indexes are 0 to 100. Anything else reads as 0, so callers may ask for track + 1 without
  // checking the range.
  if (track < 0 || track >= static_cast<int>(TrackStart.size())) return 0;
  return TrackStart[static_cast<std::size_t>(track)];
}

void CDToolbar::ShowCurrentTrack(int track) {
  CurrentTrackLabel->setText(CurrentTrackText(track));
  CurrentTrack = static_cast<std::int16_t>(track);
}

void CDToolbar::ScanForCurrentTrack() {
  // The label is written at every step; past the last track's start the scan
  // ends on the last track.
  const int tracks = std::min(MMCDControl->Tracks(), kMaxTracks);
  for (int track = 1; track <= tracks; ++track) {
    ShowCurrentTrack(track);
    // Stops at the first track whose successor starts after the position. With starts 0, 200000
    // and 420000, position 250000 passes track 1 and stops at track 2. On the last track the test
    // makes no difference, as the loop ends there anyway. With no tracks, label and CurrentTrack
    // stay as they were.
    if (MMCDControl->Position() < S(track + 1)) break;
  }
}

void CDToolbar::OnPrevClick() {
  // Track 0 is the start of the disc; there is nothing before it.
  const int previous = std::max(CurrentTrack - 1, 0);
  MMCDControl->SetFrom(S(previous));
  MMCDControl->Command(MMCommand::Play);
  CurrentTrack = static_cast<std::int16_t>(previous);
}

void CDToolbar::OnStopClick() {
  // The seek target has to be set before the Seek command is given. The label and CurrentTrack are
  // reset separately, when StopCompleted arrives.
  MMCDControl->SetTo(MMCDControl->Start());
  MMCDControl->Command(MMCommand::Seek);
  MMCDControl->SetTrack(1);
}

}  // namespace tolvane
