// SPDX-License-Identifier: GPL-3.0-or-later
// The multimedia control over a scripted device.
#include "controls/mm_control.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <set>

#include "sim_multimedia.h"

namespace tolvane {
namespace {

using sim::SimMedium;
using sim::SimMultimediaDevice;
using sim::SimMultimediaSystem;

// Drives a multimedia control against a scripted device, checking which buttons it offers, how
// they are drawn, when its timer runs and in what order signals and device commands come. The
// fixture fills a media table with a sound file, a video and a disc, then hands the control a
// device from that system and keeps a pointer to it. Tests act through the control or its buttons
// and read the results from the control's signals and the device's command log. End-of-play events
// stay pending until a test delivers them.
constexpr std::array kAll = {MMButton::Prev,  MMButton::Next,   MMButton::Play,
                             MMButton::Pause, MMButton::Back,   MMButton::Step,
                             MMButton::Stop,  MMButton::Record, MMButton::Eject};

// GoogleTest builds a fresh fixture for each test, so changes to the media table or the control do
// not carry over. Members are destroyed in reverse order, so the control goes before the system
// that supplied its device.
class MMControlTest : public testing::Test {
 protected:
  SimMultimediaSystem system;
  std::unique_ptr<MMControl> control;
  SimMultimediaDevice* device = nullptr;

  void SetUp() override {
    system.media["song.wav"] = {.deviceType = "WaveAudio", .trackLengths = {5000}};
    SimMedium& video = system.media["clip.avi"];
    video.deviceType = "AVIVideo";
    video.trackLengths = {2000};
    video.capabilities.canStep = true;
    SimMedium& disc = system.media["CDAudio"];
    disc.deviceType = "CDAudio";
    disc.trackLengths = {1000, 2000, 3000};
    disc.capabilities.canEject = true;
    disc.capabilities.hasTracks = true;
    control = std::make_unique<MMControl>(system.NewDevice(), nullptr);
    // The device just handed to the control is the newest in the system's list, hence back().
    // Asking for another one before this line would make the tests watch the wrong device.
    device = system.devices().back();
    control->resize(9 * 20, 20);
  }
  // Works on a control that already has something open, as tests switch media without a Close. A
  // failed ASSERT here leaves only this helper; the calling test runs on.
  void Open(const std::string& deviceType, const std::string& fileName) {
    control->SetDeviceType(deviceType);
    control->SetFileName(fileName);
    ASSERT_EQ(control->Command(MMCommand::Open), MciError::None);
  }
  std::set<MMButton> Available() const {
    std::set<MMButton> available;
    for (const MMButton button : kAll)
      if (control->ButtonAvailable(button)) available.insert(button);
    return available;
  }
  void Click(MMButton button) { control->ButtonWidget(button).click(); }
  // Found by its object name, so renaming the timer inside the control breaks the lookup.
  QTimer& StatusTimer() { return *control->findChild<QTimer*>(QStringLiteral("StatusUpdate")); }
};

TEST_F(MMControlTest, ButtonsAreGreyedWhereTheDeviceCannotDoTheCommandNow) {
  using enum MMButton;
  EXPECT_EQ(Available(), std::set<MMButton>{});
  Open("", "song.wav");
  // A wave file can neither step nor eject, so Back, Step, Record and Eject stay grey; Stop and
  // Pause wait for playback.
  EXPECT_EQ(Available(), (std::set{Prev, Next, Play}));
  Click(Play);
  EXPECT_EQ(Available(), (std::set{Prev, Next, Pause, Stop}));
  Click(Pause);
  // While paused, both Play and Pause are offered, since either resumes.
  EXPECT_EQ(Available(), (std::set{Prev, Next, Play, Pause, Stop}));
  // Pause again carries on.
  Click(Pause);
  EXPECT_EQ(control->Mode(), MciMode::Playing);
  // The dashes stand for unset positions: resuming sends a plain Play that names no starting
  // point.
  EXPECT_EQ(device->commands.back(), "Play - -");
  Open("", "clip.avi");
  EXPECT_EQ(Available(), (std::set{Prev, Next, Play, Back, Step}));
  Open("CDAudio", "");
  EXPECT_EQ(Available(), (std::set{Prev, Next, Play, Eject}));
  // Switched off by the program: greyed whatever the device can do.
  control->SetButtonEnabled(Next, false);
  EXPECT_EQ(Available(), (std::set{Prev, Play, Eject}));
  control->setEnabled(false);
  EXPECT_EQ(Available(), std::set<MMButton>{});
}

TEST_F(MMControlTest, AnEmptyDriveOffersOnlyItsTray) {
  // Clearing the tracks before opening leaves canEject set, which is why Eject survives while
  // Prev, Next and Play go.
  system.media["CDAudio"].trackLengths.clear();
  Open("CDAudio", "");
  EXPECT_EQ(control->Tracks(), 0);
  EXPECT_EQ(Available(), std::set{MMButton::Eject});
}

// The colours of a button's face inside its frame and bevels, as drawn.
std::set<QRgb> FaceColoursOf(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels; the fill makes anything the widget leaves unpainted show
  // as red.
  image.fill(Qt::red);
  widget.render(&image);
  image.save(QString("/tmp/mm/b.png"));
  std::set<QRgb> colours;
  // Skips three pixels on each side: on a 20 by 20 button, rows and columns 3 to 16 are read.
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = 3; x < image.width() - 3; ++x) colours.insert(image.pixel(x, y));
  return colours;
}

TEST_F(MMControlTest, PicturesAreBlackWhenAvailableAndEtchedGreyWhenGreyed) {
  const QRgb black = qRgb(0, 0, 0), grey = qRgb(0x80, 0x80, 0x80), white = qRgb(0xFF, 0xFF, 0xFF);
  for (const MMButton button : kAll) {
    SCOPED_TRACE(static_cast<int>(button));
    // The picture alone, without the button's frame and bevels.
    for (const bool greyed : {false, true}) {
      QImage image(24, 24, QImage::Format_RGB32);
      image.fill(qRgb(0xC0, 0xC0, 0xC0));
      QPainter painter(&image);
      DrawMMPicture(painter, image.rect(), button, greyed);
      // Painting must be finished before the pixels are read back.
      painter.end();
      std::set<QRgb> colours;
      int ink = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          // The sets are compared exactly, so smoothed edges would fail the test by adding blended
          // shades.
          colours.insert(image.pixel(x, y));
          if (image.pixel(x, y) != qRgb(0xC0, 0xC0, 0xC0)) ++ink;
        }
      EXPECT_GT(ink, 8);
      if (greyed)
        EXPECT_EQ(colours, (std::set{qRgb(0xC0, 0xC0, 0xC0), grey, white}));
      else
        EXPECT_EQ(colours, (std::set{qRgb(0xC0, 0xC0, 0xC0), black}));
    }
  }
  // Each picture of the row is its own.
  std::set<QByteArray> pictures;
  for (const MMButton button : kAll) {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawMMPicture(painter, image.rect(), button, false);
    painter.end();
    // The bytes are copied, so they outlive the image. At 24 pixels of 4 bytes a row has no
    // padding, and the 2304 bytes are purely picture.
    pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()),
                               static_cast<int>(image.sizeInBytes())));
  }
  // Two identical pictures would collapse into one set entry and leave fewer than nine.
  EXPECT_EQ(pictures.size(), kAll.size());
  // The button shows its picture greyed while the device cannot play.
  control->show();
  EXPECT_FALSE(FaceColoursOf(control->ButtonWidget(MMButton::Play)).contains(black));
  Open("", "song.wav");
  EXPECT_TRUE(FaceColoursOf(control->ButtonWidget(MMButton::Play)).contains(black));
}

TEST_F(MMControlTest, StatusUpdatesRunOnlyWhileTheDeviceIsOpenAndTheControlShownInSight) {
  int updates = 0;
  QObject::connect(control.get(), &MMControl::StatusUpdate, [&updates] { ++updates; });
  control->SetUpdateInterval(1000);
  control->show();
  EXPECT_FALSE(StatusTimer().isActive());  // closed
  Open("", "song.wav");
  EXPECT_TRUE(StatusTimer().isActive());
  EXPECT_EQ(StatusTimer().interval(), 1000);
  // Invoking the signal by name spares the test a real second of waiting; QTimer's timeout is
  // private and cannot be emitted from outside.
  QMetaObject::invokeMethod(&StatusTimer(), "timeout");
  EXPECT_EQ(updates, 1);
  control->hide();
  EXPECT_FALSE(StatusTimer().isActive());
  control->show();
  EXPECT_TRUE(StatusTimer().isActive());
  // Being shown and being in sight are separate conditions: the hide and show below must not reset
  // this one.
  control->SetInSight(false);  // behind other widgets
  EXPECT_FALSE(StatusTimer().isActive());
  control->hide();
  control->show();
  EXPECT_FALSE(StatusTimer().isActive()) << "shown again, still out of sight";
  control->SetInSight(true);
  EXPECT_TRUE(StatusTimer().isActive());
  control->Command(MMCommand::Close);
  EXPECT_FALSE(StatusTimer().isActive());
  Open("", "song.wav");
  // The device is open and the control visible and in sight, so only the zero interval can be
  // keeping the timer off. A plain QTimer would instead fire on each pass of the event loop.
  control->SetUpdateInterval(0);
  EXPECT_FALSE(StatusTimer().isActive());
}

TEST_F(MMControlTest, TheStandardActionFollowsTheClickHandlerAndItsCompletionFollowsIt) {
  Open("CDAudio", "");
  std::vector<std::string> seen;
  QObject::connect(control.get(), &MMControl::PlayClick, [&] {
    // Recording the device's latest command shows the order: the handler still sees Open, so Play
    // has not been sent yet.
    seen.push_back("PlayClick after " + device->commands.back());
    // What the handler sets serves the button's own command.
    control->SetFrom(3000);
  });
  QObject::connect(control.get(), &MMControl::StopClick,
                   [&] { seen.push_back("StopClick after " + device->commands.back()); });
  QObject::connect(control.get(), &MMControl::StopCompleted, [&](MciError error) {
    seen.push_back("StopCompleted after " + device->commands.back() +
                   (error == MciError::None ? "" : " failed"));
  });
  Click(MMButton::Play);
  Click(MMButton::Stop);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"PlayClick after Open CDAudio ",
                                      "StopClick after Play 3000 -", "StopCompleted after Stop"}));
  // Playback began at 3000 and the scripted device does not advance by itself, so Stop leaves it
  // there.
  EXPECT_EQ(device->Position(), 3000);
  // From served one command only.
  Click(MMButton::Play);
  // Set after Play, so that the failure falls on Stop. The refused command is still logged, and
  // its completion carries the error.
  device->failNext = MciError::DeviceInUse;
  Click(MMButton::Stop);
  EXPECT_EQ(seen.back(), "StopCompleted after Stop failed");
  EXPECT_EQ(control->Error(), MciError::DeviceInUse);
}

TEST_F(MMControlTest, PlayCompletesAtTheEndOrOnAFailureButNotWhenPausedOrStopped) {
  Open("", "song.wav");
  std::vector<MciError> completions;
  QObject::connect(control.get(), &MMControl::PlayCompleted,
                   [&](MciError error) { completions.push_back(error); });
  Click(MMButton::Play);
  Click(MMButton::Pause);
  Click(MMButton::Play);
  Click(MMButton::Stop);
  // Delivers whatever is pending first, so a completion wrongly queued by Pause or Stop would show
  // up.
  device->DeliverEvents();
  EXPECT_EQ(completions, std::vector<MciError>{});
  Click(MMButton::Play);
  device->FinishPlay();
  EXPECT_EQ(completions, std::vector<MciError>{});  // not before the event loop hands it on
  device->DeliverEvents();
  EXPECT_EQ(completions, std::vector<MciError>{MciError::None});
  EXPECT_TRUE(control->ButtonAvailable(MMButton::Play));
  Click(MMButton::Play);
  device->FailPlay(MciError::HardwareFailure);
  device->DeliverEvents();
  EXPECT_EQ(completions, (std::vector<MciError>{MciError::None, MciError::HardwareFailure}));
  // A Play the device refuses completes at once, with the refusal.
  device->failNext = MciError::UnsupportedFile;
  // No DeliverEvents follows: a refusal is reported within the click itself.
  Click(MMButton::Play);
  EXPECT_EQ(completions.back(), MciError::UnsupportedFile);
}

TEST_F(MMControlTest, PrevAndNextGoByTracksOnADiscAndToTheEndsOfAFile) {
  struct Case {
    const char* deviceType;
    const char* fileName;
    Milliseconds position;
    MMButton button;
    bool playing;
    std::vector<std::string> commands;
  };
  // The disc's tracks start at 0, 1000 and 3000. From 1500, in the second, Next seeks 3000 and
  // Prev the track's own start, 1000; at exactly 1000 Prev stays put. A file without tracks goes
  // to 0 or to its full length, 5000. If it was playing, a Play follows the Seek.
  const Case cases[] = {
      {"CDAudio", "", 1500, MMButton::Next, false, {"Seek 3000"}},
      {"CDAudio", "", 1500, MMButton::Prev, false, {"Seek 1000"}},
      {"CDAudio", "", 1000, MMButton::Prev, false, {"Seek 1000"}},
      {"CDAudio", "", 4000, MMButton::Next, false, {"Seek 3000"}},  // the last track stays
      {"CDAudio", "", 1500, MMButton::Next, true, {"Seek 3000", "Play - -"}},
      {"", "song.wav", 1500, MMButton::Next, false, {"Seek 5000"}},
      {"", "song.wav", 1500, MMButton::Prev, true, {"Seek 0", "Play - -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fileName) + " " + std::to_string(c.position));
    Open(c.deviceType, c.fileName);
    if (c.playing) control->Command(MMCommand::Play);
    device->SetPosition(c.position);
    // Drops the Open and Play of the preparation, leaving only what the click sends. The position
    // is set after Play so that playback starting cannot disturb it.
    device->commands.clear();
    Click(c.button);
    EXPECT_EQ(device->commands, c.commands);
  }
}

}  // namespace
}  // namespace tolvane
