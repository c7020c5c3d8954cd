// SPDX-License-Identifier: GPL-3.0-or-later
// The media module opened on first use, found or not.
#include "app/media_module.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "gst_media_files.h"
#include "gst_multimedia.h"

namespace tolvane {
namespace {

// Runs the deferred multimedia system and catalogue over a MediaModule, which is given a list of
// candidate paths and shared by both. A module that cannot be opened must leave devices that
// answer with errors and a catalogue without entries, with the reason kept in the module. A good
// one must play and list a wave file written by the fixture. For CDs, Open has to answer without
// looking for the module, and the deferred device must give the same answers as one made directly
// by GstMultimediaSystem at every step compared.
bool Lists(const std::vector<std::pair<std::string, std::string>>& entries,
           const std::string& name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const auto& entry) { return entry.first == name; });
}

class MediaModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    wave = directory.filePath("tone.wav").toStdString();
    // 400 ms of tone, with the header claiming just that length.
    ASSERT_TRUE(media_files::WriteBytes(wave, media_files::WaveBytes(400)));
  }
  std::string Path(const char* name) const { return directory.filePath(name).toStdString(); }

  QTemporaryDir directory;
  std::string wave;
};

// Whatever keeps the module from opening, the program goes on without media.
TEST_F(MediaModuleTest, AModuleThatCannotBeOpenedLeavesNoMediaAndSaysWhy) {
  const std::string garbage = Path(kMediaModuleFileName);
  ASSERT_TRUE(media_files::WriteBytes(garbage, "not a library"));
  struct Case {
    const char* what;
    std::vector<std::string> candidates;
    std::string named;  // what the reason names
  };
  // With several candidates missing, the reason must name the last one tried, hence "gone" and not
  // "none". For the library without the entry point it must name the symbol looked for.
  const std::vector<Case> cases = {
      {"missing", {Path("none/tolvane-media.so"), Path("gone/tolvane-media.so")}, Path("gone")},
      {"not a library", {garbage}, garbage},
      {"no entry point", {TOLVANE_NOT_A_MEDIA_MODULE}, kMediaAdapterEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto module = std::make_shared<MediaModule>(c.candidates);
    const std::unique_ptr<MultimediaSystem> system =
        NewDeferredMultimediaSystem(module, [] { return std::string(); });
    const std::unique_ptr<MultimediaDevice> device = system->NewDevice();
    // Open is where the failure shows, as NoDevice. The device then counts as not open: Play and
    // Seek say so, while Close succeeds with nothing to close.
    EXPECT_EQ(device->Open("WaveAudio", wave), MciError::NoDevice);
    EXPECT_EQ(device->Play(std::nullopt, std::nullopt), MciError::NotOpen);
    EXPECT_EQ(device->Seek(0), MciError::NotOpen);
    EXPECT_EQ(device->Close(), MciError::None);
    EXPECT_EQ(device->Mode(), MciMode::NotOpen);
    EXPECT_EQ(device->Tracks(), 0);
    EXPECT_FALSE(device->Capabilities().canPlay);

    // The catalogue shares the module that has just failed; reading it yields two empty lists.
    const MediaCatalogue catalogue = NewDeferredMediaCatalogue(module)->ReadMediaCatalogue();
    EXPECT_TRUE(catalogue.devices.empty());
    EXPECT_TRUE(catalogue.extensions.empty());
    EXPECT_EQ(module->Adapter(), nullptr);
    EXPECT_NE(module->Error().find(c.named), std::string::npos) << module->Error();
  }
}

TEST_F(MediaModuleTest, TheFirstFoundModulePlaysAndCatalogues) {
  // The missing first candidate must be passed over for the one that exists.
  auto module = std::make_shared<MediaModule>(
      std::vector<std::string>{Path("none/tolvane-media.so"), TOLVANE_MEDIA_MODULE});
  const std::unique_ptr<MultimediaSystem> system =
      NewDeferredMultimediaSystem(module, [] { return std::string(); });
  const std::unique_ptr<MultimediaDevice> device = system->NewDevice();
  EXPECT_EQ(device->Mode(), MciMode::NotOpen);
  // No device type is given, so it has to be found from the file; the next line expects WaveAudio.
  ASSERT_EQ(device->Open("", wave), MciError::None) << module->Error();
  EXPECT_EQ(device->DeviceType(), "WaveAudio");
  EXPECT_EQ(device->Mode(), MciMode::Stopped);
  // A length from 380 to 420 ms passes.
  EXPECT_NEAR(static_cast<double>(device->Length()), 400, 20);
  EXPECT_EQ(device->Close(), MciError::None);
  EXPECT_EQ(device->Mode(), MciMode::NotOpen);

  const MediaCatalogue catalogue = NewDeferredMediaCatalogue(module)->ReadMediaCatalogue();
  EXPECT_TRUE(Lists(catalogue.devices, "WaveAudio"));
  EXPECT_TRUE(Lists(catalogue.extensions, "wav"));
  // A candidate that was skipped leaves no error behind once a later one has opened.
  EXPECT_TRUE(module->Error().empty()) << module->Error();
}

// The CD start-up opens the drive at every start; without a disc that Open
// leaves the module alone, and the device answers as the module's would.
TEST_F(MediaModuleTest, OpeningADiscThatIsNotThereLoadsNoModule) {
  const std::string entry = "cdiocddasrc " + Path("missing.cue");
  auto missing = std::make_shared<MediaModule>(std::vector<std::string>{Path("none/x.so")});
  // The system is a temporary that ends with this statement, so the device must work without it.
  // The lambda refers to entry, which therefore has to outlive the device.
  const std::unique_ptr<MultimediaDevice> device =
      NewDeferredMultimediaSystem(missing, [&] { return entry; })->NewDevice();
  EXPECT_EQ(device->Open("CDAudio", ""), MciError::None);
  EXPECT_TRUE(missing->Error().empty()) << "the module was looked for at Open";
  EXPECT_EQ(device->Tracks(), 0);
  // Play is the first call here that needs the module, so the search fails now and the reason is
  // recorded.
  EXPECT_EQ(device->Play(std::nullopt, std::nullopt), MciError::NoDevice);
  EXPECT_FALSE(missing->Error().empty());
  EXPECT_EQ(device->Close(), MciError::None);
  EXPECT_EQ(device->Mode(), MciMode::NotOpen);
}

TEST_F(MediaModuleTest, ADiscAnsweredBeforeTheModuleIsLoadedReadsAsTheModulesDevice) {
  // At 75 sectors a second the tracks last 1 s and 2 s.
  const std::string image =
      media_files::WriteCdImage(directory.path().toStdString(), "disc", {75, 150});
  auto module = std::make_shared<MediaModule>(std::vector<std::string>{TOLVANE_MEDIA_MODULE});
  // One cue sheet is absent and one is readable, so both the empty and the filled drive are
  // compared.
  for (const std::string& cue : {Path("missing.cue"), image}) {
    SCOPED_TRACE(cue);
    const std::string entry = "cdiocddasrc " + cue;
    GstMultimediaSystem::Options options;
    options.audioSink = "fakesink sync=true";
    // The direct system takes the bare cue path, while the deferred one takes the element name, a
    // space and the path.
    options.cdDevice = [&] { return cue; };
    const std::unique_ptr<MultimediaDevice> direct = GstMultimediaSystem(options).NewDevice();
    const std::unique_ptr<MultimediaDevice> deferred =
        NewDeferredMultimediaSystem(module, [&] { return entry; })->NewDevice();
    const auto expectSame = [&](const char* after) {
      SCOPED_TRACE(after);
      EXPECT_EQ(deferred->DeviceType(), direct->DeviceType());
      EXPECT_EQ(deferred->Mode(), direct->Mode());
      const MciCapabilities a = deferred->Capabilities(), b = direct->Capabilities();
      EXPECT_EQ(std::tuple(a.canPlay, a.canPause, a.canStep, a.canRecord, a.canEject, a.hasTracks),
                std::tuple(b.canPlay, b.canPause, b.canStep, b.canRecord, b.canEject, b.hasTracks));
      EXPECT_EQ(deferred->Position(), direct->Position());
      EXPECT_EQ(deferred->Start(), direct->Start());
      EXPECT_EQ(deferred->Length(), direct->Length());
      EXPECT_EQ(deferred->Tracks(), direct->Tracks());
      // The image has two tracks, so 0 and 3 lie outside it; the answers must agree there too.
      for (int track = 0; track <= 3; ++track) {
        EXPECT_EQ(deferred->TrackPosition(track), direct->TrackPosition(track)) << track;
        EXPECT_EQ(deferred->TrackLength(track), direct->TrackLength(track)) << track;
      }
    };
    expectSame("before Open");
    // Each step is made on both devices at once, which keeps them in the same state for the
    // comparison after it.
    ASSERT_EQ(deferred->Open("cdaudio", ""), direct->Open("cdaudio", ""));
    expectSame("Open");
    EXPECT_EQ(deferred->Seek(0), direct->Seek(0));
    expectSame("Seek");
    EXPECT_EQ(deferred->Close(), direct->Close());
    expectSame("Close");
  }
}

}  // namespace
}  // namespace tolvane
