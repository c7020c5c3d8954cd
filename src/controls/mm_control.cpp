// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/mm_control.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/bevel.h"

namespace tolvane {
namespace {

// Turns clicks on a row of drawn buttons into device commands and keeps the row in step with what
// the device can do. OnButtonClicked() emits the Click signal, runs the command through
// StandardAction() and Command(), and then emits the Completed signal. For Play and Record that
// last signal comes from CommandCompleted() once the device reports back, unless the command
// failed at once. Command() ends by refreshing the buttons and the status timer, whose ticks
// refresh the buttons again. The tables of pictures and signals are indexed by MMButton's value,
// so their order must follow the enum.
constexpr std::size_t IndexOf(MMButton button) { return static_cast<std::size_t>(button); }

// The constructor makes one widget for each entry, while LayOutButtons() walks the whole of
// buttons_: a button left out here would leave a null pointer there.
constexpr std::array kAllButtons = {MMButton::Prev,  MMButton::Next,   MMButton::Play,
                                    MMButton::Pause, MMButton::Back,   MMButton::Step,
                                    MMButton::Stop,  MMButton::Record, MMButton::Eject};

// The pictures, one character a pixel: 'k' is ink, '.' the button face.
using Picture = std::array<std::string_view, 7>;
constexpr std::array<Picture, kMMButtonCount> kPictures{{
    // Prev
    {"k...k...k", "k..kk..kk", "k.kkk.kkk", "kkkkkkkkk", "k.kkk.kkk", "k..kk..kk", "k...k...k"},
    // Next
    {"k...k...k", "kk..kk..k", "kkk.kkk.k", "kkkkkkkkk", "kkk.kkk.k", "kk..kk..k", "k...k...k"},
    // Play
    {"k...", "kk..", "kkk.", "kkkk", "kkk.", "kk..", "k..."},
    // Pause
    {"kk..kk", "kk..kk", "kk..kk", "kk..kk", "kk..kk", "kk..kk", "kk..kk"},
    // Back
    {"...k.k", "..kk.k", ".kkk.k", "kkkk.k", ".kkk.k", "..kk.k", "...k.k"},
    // Step
    {"k.k...", "k.kk..", "k.kkk.", "k.kkkk", "k.kkk.", "k.kk..", "k.k..."},
    // Stop
    {"", "kkkkkk", "kkkkkk", "kkkkkk", "kkkkkk", "kkkkkk", "kkkkkk"},
    // Record
    {"..kkk..", ".kkkkk.", "kkkkkkk", "kkkkkkk", "kkkkkkk", ".kkkkk.", "..kkk.."},
    // Eject
    {"...k...", "..kkk..", ".kkkkk.", "kkkkkkk", ".......", "kkkkkkk", "kkkkkkk"},
}};

// Each 'k' becomes a square of scale by scale pixels; other characters are skipped, so whatever
// was painted before shows through.
void DrawInk(QPainter& painter, const Picture& picture, QPoint origin, int scale,
             const QColor& colour) {
  for (int row = 0; row < static_cast<int>(picture.size()); ++row) {
    const std::string_view line = picture[static_cast<std::size_t>(row)];
    for (int column = 0; column < static_cast<int>(line.size()); ++column) {
      if (line[static_cast<std::size_t>(column)] != 'k') continue;
      painter.fillRect(origin.x() + column * scale, origin.y() + row * scale, scale, scale, colour);
    }
  }
}

}  // namespace

void DrawMMPicture(QPainter& painter, const QRect& rect, MMButton button, bool greyed) {
  const Picture& picture = kPictures[IndexOf(button)];
  // The longest row sets the width, which must not be zero, as the scale is found by dividing by
  // it.
  int width = 0;
  for (const std::string_view line : picture)
    width = std::max(width, static_cast<int>(line.size()));
  const int height = static_cast<int>(picture.size());
  // Enlarged only by whole pixels, so that the picture stays sharp; room
  // is left for the etched shadow of a greyed picture.
  const int scale = std::max(1, std::min((rect.width() - 1) / width, (rect.height() - 1) / height));
  // A picture 4 wide and 7 high in a 20 by 16 rectangle gets scale min(19 / 4, 15 / 7) = 2, covers
  // 8 by 14 pixels and starts 6 pixels in and 1 down.
  const QPoint origin(rect.left() + (rect.width() - width * scale) / 2,
                      rect.top() + (rect.height() - height * scale) / 2);
  if (greyed) {
    // The highlight goes first, one picture pixel down and right, so that the grey ink drawn next
    // covers it except along the edges.
    DrawInk(painter, picture, origin + QPoint(scale, scale), scale, colours::Highlight);
    DrawInk(painter, picture, origin, scale, colours::Shadow);
  } else {
    DrawInk(painter, picture, origin, scale, colours::Dark);
  }
}

MMButtonWidget::MMButtonWidget(MMButton button, QWidget* parent)
    : QAbstractButton(parent), button_(button) {
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void MMButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  painter.setPen(colours::Dark);
  // With a one-pixel pen drawRect() reaches one pixel beyond the rectangle's width and height,
  // hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  const bool down = isDown();
  DrawBevel(painter, inside, down ? Bevel::Inset : Bevel::Raised, down ? 1 : 2);
  // A pressed picture moves one pixel down and right, as the bevel sinks.
  const QRect pictureRect = inside.adjusted(2, 2, -2, -2).translated(down ? 1 : 0, down ? 1 : 0);
  DrawMMPicture(painter, pictureRect, button_, !isEnabled());
}

MMControl::MMControl(std::unique_ptr<MultimediaDevice> device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)), statusTimer_(this) {
  // Every button starts switched on; from here the device alone decides, until SetButtonEnabled()
  // is called.
  enabled_.fill(true);
  for (const MMButton button : kAllButtons) {
    auto* widget = new MMButtonWidget(button, this);
    // No name of its own: the control's tip shows over every button.
    connect(widget, &QAbstractButton::clicked, this, [this, button] { OnButtonClicked(button); });
    buttons_[IndexOf(button)] = widget;
  }
  statusTimer_.setObjectName(QStringLiteral("StatusUpdate"));
  connect(&statusTimer_, &QTimer::timeout, this, [this] {
    // The buttons are brought up to date before the signal, so its receivers see them as the
    // device is now.
    RefreshButtons();
    emit StatusUpdate();
  });
  // Set only once every button exists, because a notification leads to RefreshButtons(), which
  // uses them all.
  device_->SetEventSink(this);
  RefreshButtons();
}

// device_ is destroyed after this body has run; without the sink it cannot call back into a
// control that is already coming apart.
MMControl::~MMControl() { device_->SetEventSink(nullptr); }

void MMControl::SetButtonVisible(MMButton button, bool visible) {
  buttons_[IndexOf(button)]->setVisible(visible);
  LayOutButtons();
}

void MMControl::SetButtonEnabled(MMButton button, bool enabled) {
  // The wish is kept apart from the widget's own state, which RefreshButtons() works out anew from
  // this and the device's answers.
  enabled_[IndexOf(button)] = enabled;
  RefreshButtons();
}

bool MMControl::ButtonAvailable(MMButton button) const {
  return buttons_[IndexOf(button)]->isEnabled() && isEnabled();
}

MMButtonWidget& MMControl::ButtonWidget(MMButton button) const {
  return *buttons_[IndexOf(button)];
}

std::string MMControl::DeviceType() const { return IsOpen() ? device_->DeviceType() : deviceType_; }

void MMControl::SetUpdateInterval(int milliseconds) {
  // A negative interval counts as 0, which keeps the timer stopped.
  updateInterval_ = std::max(0, milliseconds);
  RefreshStatusTimer();
}

MciError MMControl::Command(MMCommand command) {
  // From and To are taken out before the command is chosen, so even a command that ignores them
  // uses them up: SetTo(), then Stop, then Play plays without an end position.
  const std::optional<Milliseconds> from = std::exchange(from_, std::nullopt);
  const std::optional<Milliseconds> to = std::exchange(to_, std::nullopt);
  MciError error = MciError::None;
  switch (command) {
    case MMCommand::Open:
      error = device_->Open(deviceType_, fileName_);
      break;
    case MMCommand::Close:
      error = device_->Close();
      break;
    case MMCommand::Play:
      error = device_->Play(from, to);
      break;
    case MMCommand::Record:
      error = device_->Record(from, to);
      break;
    case MMCommand::Pause:
      // Pause again carries on where it stopped.
      error =
          Mode() == MciMode::Paused ? device_->Play(std::nullopt, std::nullopt) : device_->Pause();
      break;
    case MMCommand::Stop:
      error = device_->Stop();
      break;
    case MMCommand::Back:
      error = device_->Step(-1);
      break;
    case MMCommand::Step:
      error = device_->Step(1);
      break;
    case MMCommand::Prev:
      error = MoveToTrackStart(0);
      break;
    case MMCommand::Next:
      error = MoveToTrackStart(1);
      break;
    case MMCommand::Seek:
      // Without a To there is no target, and the device is not asked at all.
      error = to ? device_->Seek(*to) : MciError::OutOfRange;
      break;
    case MMCommand::Eject:
      error = device_->Eject();
      break;
  }
  // Success overwrites an earlier error too, so Error() speaks of the last command only.
  error_ = error;
  RefreshButtons();
  // Open and Close change IsOpen(), one of the conditions for the timer to run.
  RefreshStatusTimer();
  return error;
}

MciError MMControl::MoveToTrackStart(int trackOffset) {
  // Read before the seek, which may itself change the device's mode.
  const bool playing = Mode() == MciMode::Playing;
  // The target for a device without tracks; a trackOffset of 1 means its end and 0 its start.
  Milliseconds target = trackOffset > 0 ? Start() + Length() : Start();
  if (device_->Capabilities().hasTracks && Tracks() > 0) {
    const Milliseconds position = Position();
    const int tracks = Tracks();
    // Tracks are numbered from 1. With tracks starting at 0, 1000 and 2500 and the position at
    // 1500, the loop stops at track 2: Prev seeks to 1000 and Next to 2500. On track 3 the clamp
    // keeps Next at 2500, the start of the last track.
    int current = 1;
    while (current < tracks && device_->TrackPosition(current + 1) <= position) ++current;
    target = device_->TrackPosition(std::clamp(current + trackOffset, 1, tracks));
  }
  const MciError error = device_->Seek(target);
  // A failed seek is reported as it is, and playing is not resumed from a wrong place.
  if (error != MciError::None || !playing) return error;
  return device_->Play(std::nullopt, std::nullopt);
}

void MMControl::OnButtonClicked(MMButton button) {
  using Event = void (MMControl::*)();
  using Completion = void (MMControl::*)(MciError);
  // Both tables are indexed by the button's value. The null entries stand for Play and Record,
  // whose successful start is not yet their completion.
  static constexpr std::array<Event, kMMButtonCount> kClicks = {
      &MMControl::PrevClick,  &MMControl::NextClick,   &MMControl::PlayClick,
      &MMControl::PauseClick, &MMControl::BackClick,   &MMControl::StepClick,
      &MMControl::StopClick,  &MMControl::RecordClick, &MMControl::EjectClick};
  static constexpr std::array<Completion, kMMButtonCount> kCompletions = {
      &MMControl::PrevCompleted,
      &MMControl::NextCompleted,
      nullptr,
      &MMControl::PauseCompleted,
      &MMControl::BackCompleted,
      &MMControl::StepCompleted,
      &MMControl::StopCompleted,
      nullptr,
      &MMControl::EjectCompleted};
  (this->*kClicks[IndexOf(button)])();
  // Receivers connected directly to the Click signal have run by now, so a From, To or file name
  // they set already counts for this command.
  const MciError error = StandardAction(button);
  // Play and Record complete when the device says so, unless they never started.
  const Completion completion = kCompletions[IndexOf(button)];
  if (completion) {
    (this->*completion)(error);
  } else if (error != MciError::None && button == MMButton::Play) {
    emit PlayCompleted(error);
  } else if (error != MciError::None) {
    emit RecordCompleted(error);
  }
}

// Goes through Command() rather than to the device, so that a click records its error and
// refreshes the buttons just as a command from the program does.
MciError MMControl::StandardAction(MMButton button) {
  switch (button) {
    case MMButton::Prev:
      return Command(MMCommand::Prev);
    case MMButton::Next:
      return Command(MMCommand::Next);
    case MMButton::Play:
      return Command(MMCommand::Play);
    case MMButton::Pause:
      return Command(MMCommand::Pause);
    case MMButton::Back:
      return Command(MMCommand::Back);
    case MMButton::Step:
      return Command(MMCommand::Step);
    case MMButton::Stop:
      return Command(MMCommand::Stop);
    case MMButton::Record:
      return Command(MMCommand::Record);
    case MMButton::Eject:
      return Command(MMCommand::Eject);
  }
  // Reached only by a value outside the enum, since each button returns above.
  return MciError::NotSupported;
}

// The device's call back through the event sink. The buttons are refreshed whatever the
// notification says, but only success or failure is passed on as a Completed signal.
void MMControl::CommandCompleted(MciCommand command, MciNotify notify, MciError error) {
  RefreshButtons();
  if (notify != MciNotify::Successful && notify != MciNotify::Failure) return;
  if (command == MciCommand::Play)
    emit PlayCompleted(error);
  else
    emit RecordCompleted(error);
}

// Decides from the mode and the capabilities alone, without asking the device, so one reading
// serves the whole row.
bool MMControl::DeviceCan(MMButton button, MciMode mode, const MciCapabilities& can) {
  const bool hasMedium =
      mode != MciMode::NotOpen && mode != MciMode::NotReady && mode != MciMode::DoorOpen;
  // Paused counts as running, so Pause stays available to carry on and Stop to end it.
  const bool running =
      mode == MciMode::Playing || mode == MciMode::Recording || mode == MciMode::Paused;
  switch (button) {
    case MMButton::Prev:
    case MMButton::Next:
      return hasMedium;
    case MMButton::Play:
      // Only a device already playing greys Play; a paused one can be started with it.
      return can.canPlay && hasMedium && mode != MciMode::Playing;
    case MMButton::Pause:
      return can.canPause && running;
    case MMButton::Back:
    case MMButton::Step:
      return can.canStep && hasMedium;
    case MMButton::Stop:
      // Stop asks for no capability, and it can also break off a seek.
      return running || mode == MciMode::Seeking;
    case MMButton::Record:
      return can.canRecord && hasMedium && mode != MciMode::Recording;
    case MMButton::Eject:
      // No medium is needed: Eject stays available with the door open or the device not ready.
      return can.canEject && mode != MciMode::NotOpen;
  }
  return false;
}

void MMControl::RefreshButtons() {
  // Read once for the whole row: a disc device's answers may cost a system call.
  const MciMode mode = Mode();
  const MciCapabilities can = device_->Capabilities();
  for (const MMButton button : kAllButtons)
    buttons_[IndexOf(button)]->setEnabled(enabled_[IndexOf(button)] &&
                                          DeviceCan(button, mode, can));
}

void MMControl::SetInSight(bool inSight) {
  inSight_ = inSight;
  RefreshStatusTimer();
}

void MMControl::RefreshStatusTimer() {
  // Nothing wakes the program while there is nothing to report.
  if (updateInterval_ > 0 && IsOpen() && isVisible() && inSight_) {
    // start() on a running timer begins its wait anew. As this runs after every command, a timer
    // already going at the right interval is left alone, or frequent commands would keep putting
    // off the tick.
    if (statusTimer_.interval() != updateInterval_ || !statusTimer_.isActive())
      statusTimer_.start(updateInterval_);
  } else {
    statusTimer_.stop();
  }
}

void MMControl::LayOutButtons() {
  std::vector<MMButtonWidget*> shown;
  // isHidden() is true only for buttons hidden themselves; isVisible() would be false for all of
  // them while the control is not yet shown.
  for (MMButtonWidget* widget : buttons_)
    if (!widget->isHidden()) shown.push_back(widget);
  if (shown.empty()) return;
  const int count = static_cast<int>(shown.size());
  for (int i = 0; i < count; ++i) {
    // Both edges come from the same formula, so neighbours meet without a gap and the last ends at
    // the full width: 220 pixels for 9 buttons gives edges 0, 24, 48, 73 and so on.
    const int left = width() * i / count;
    const int right = width() * (i + 1) / count;
    shown[static_cast<std::size_t>(i)]->setGeometry(left, 0, right - left, height());
  }
}

QSize MMControl::sizeHint() const { return {9 * 24, 22}; }

void MMControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Works out each button anew when the whole control is switched on or off.
  if (event->type() == QEvent::EnabledChange) RefreshButtons();
}

void MMControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutButtons();
}

void MMControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Visibility is one of the timer's conditions, so showing the control may start it and hiding it
  // stops it.
  RefreshStatusTimer();
}

void MMControl::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  RefreshStatusTimer();
}

}  // namespace tolvane
