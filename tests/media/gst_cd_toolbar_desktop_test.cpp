// SPDX-License-Identifier: GPL-3.0-or-later
// The CD toolbar of the strip in this process on the real platform, playing a
// disc image the test writes through GStreamer to a fake sink that keeps real
// time. Skipped without a display.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "gst_media_files.h"
#include "gst_multimedia.h"
#include "mainwindow/sys_form.h"
#include "media/cd_toolbar.h"

namespace tolvane {
namespace {

using desktop::HasDisplay;
using desktop::WaitFor;

// Track lengths in sectors: 1 s, 1.2 s and 1.6 s.
const std::vector<int> kTrackSectors = {75, 90, 120};

class CdToolbarDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home_.Prepare());
    home_.UseInThisProcess(environment_);
    ASSERT_TRUE(media_.isValid());
    cue_ = media_files::WriteCdImage(media_.path().toStdString(), "disc", kTrackSectors);
    ASSERT_TRUE(home_.WriteFile("config/tolvane/desktop/System.ini",
                                "[mci]\nWaveAudio=wavparse\nCDAudio=cdiocddasrc " +
                                    QByteArray::fromStdString(cue_) + "\n"));
    ASSERT_TRUE(
        home_.WriteFile("config/tolvane/desktop/Win.ini", "[mci extensions]\nwav=WaveAudio\n"));
    ASSERT_TRUE(home_.WriteFile("config/tolvane/Tolvane.Ini", "[Settings]\nToolbar=4\n"));
    platform_ = std::make_unique<Platform>(MakeRealPlatform());
  }
  void TearDown() override {
    form_.reset();
    platform_.reset();
  }

  // The strip with the real platform's devices, playing to fake sinks.
  void StartStrip() {
    GstMultimediaSystem::Options options;
    options.audioSink = "fakesink sync=true";
    options.videoSink = "fakesink sync=true";
    options.cdDevice = [cue = cue_] { return cue; };
    platform_->multimedia = std::make_unique<GstMultimediaSystem>(std::move(options));
    form_ = std::make_unique<SysForm>(*platform_);
    ASSERT_TRUE(form_->StartUp());
  }

  CDToolbar& Toolbar() { return *form_->cdToolbar; }

  static Milliseconds TrackStartMs(int track) {
    int sector = 0;
    for (int k = 1; k < track; ++k) sector += kTrackSectors[static_cast<std::size_t>(k - 1)];
    return media_files::SectorMilliseconds(sector);
  }

  desktop::TolvaneHome home_;
  desktop::ScopedEnvironment environment_;
  QTemporaryDir media_;
  std::string cue_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<SysForm> form_;
};

TEST_F(CdToolbarDesktop, TheRealPlatformOpensTheDiscSystemIniNames) {
  const auto device = platform_->multimedia->NewDevice();
  ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
  ASSERT_EQ(device->Tracks(), 3);
  EXPECT_EQ(device->TrackPosition(2), TrackStartMs(2));
  EXPECT_EQ(device->TrackPosition(3), TrackStartMs(3));
}

TEST_F(CdToolbarDesktop, PlaysTheChosenTrackAndFollowsItAcrossTheBoundary) {
  StartStrip();
  CDToolbar& cd = Toolbar();
  ASSERT_EQ(cd.TracksList->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cd.TracksList->itemText(i), QString::number(i + 1));
  EXPECT_EQ(cd.NumTracksLabel->text(), "No. of tracks: 3");
  EXPECT_EQ(cd.CurrentTrackLabel->text(), "Current Track: 1");

  // The second track, chosen from the list as a user does: a click opens it,
  // Down and Return pick the entry below the current one.
  const QPoint list = cd.TracksList->mapToGlobal(cd.TracksList->rect().center());
  ASSERT_TRUE(desktop::ClickAt(list.x(), list.y()));
  ASSERT_TRUE(WaitFor([&] { return cd.TracksList->view()->isVisible(); }));
  const QString strip = desktop::HexWindowId(static_cast<std::uint32_t>(form_->winId()));
  ASSERT_TRUE(desktop::PressKey(strip, "Down"));
  ASSERT_TRUE(desktop::PressKey(strip, "Return"));
  ASSERT_TRUE(WaitFor([&] { return !cd.TracksList->view()->isVisible(); }));
  EXPECT_EQ(cd.CurrentTrackLabel->text(), "Current Track: 2");
  ASSERT_TRUE(WaitFor([&] { return cd.MMCDControl->Mode() == MciMode::Playing; }));
  const Milliseconds started = cd.MMCDControl->Position();
  EXPECT_GE(started, TrackStartMs(2)) << "from the track's start";
  EXPECT_LT(started, TrackStartMs(2) + 500);

  // The status updates, once a second, follow the position into track 3.
  EXPECT_TRUE(WaitFor([&] { return cd.CurrentTrackLabel->text() == "Current Track: 3"; }, 6000));
  EXPECT_GE(cd.MMCDControl->Position(), TrackStartMs(3));

  // Stop, clicked on the screen, seeks to the start of the disc.
  MMButtonWidget& stop = cd.MMCDControl->ButtonWidget(MMButton::Stop);
  const QPoint centre = stop.mapToGlobal(stop.rect().center());
  ASSERT_TRUE(desktop::ClickAt(centre.x(), centre.y()));
  EXPECT_TRUE(WaitFor([&] { return cd.CurrentTrackLabel->text() == "Current Track: 1"; }));
  EXPECT_EQ(cd.MMCDControl->Position(), 0);
  EXPECT_NE(cd.MMCDControl->Mode(), MciMode::Playing);
}

}  // namespace
}  // namespace tolvane
