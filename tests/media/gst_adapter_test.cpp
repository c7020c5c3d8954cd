// SPDX-License-Identifier: GPL-3.0-or-later
// The GStreamer and libcdio devices on discs and files the tests write, played
// to fake sinks that keep real time.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <vector>

#include "desktop_tools.h"
#include "gst_media_catalogue.h"
#include "gst_media_files.h"
#include "gst_multimedia.h"

namespace tolvane {
namespace {

using desktop::WaitFor;
using media_files::SectorMilliseconds;

// Drives devices from GstMultimediaSystem through open, play, seek, pause and close on media
// written to a temporary directory, then checks the media catalogue and the parsing of a CD driver
// entry. A Play returns at once and reports its end through the event sink, so the tests poll with
// WaitFor and read the latest completion from RecordedEvents. The sink is set before a device is
// opened, and WaitForPlayEnd counts only completions that arrive after it is called, so it has to
// be called while the end is still to come.
struct Completion {
  MciCommand command;
  MciNotify notify;
  MciError error;
};

class RecordedEvents final : public MultimediaEvents {
 public:
  // Appends rather than keeps the last, because an interrupted Play's Aborted can be followed by
  // the next Play's Successful, and the waits notice a new completion by the list growing.
  void CommandCompleted(MciCommand command, MciNotify notify, MciError error) override {
    completions.push_back({command, notify, error});
  }
  std::vector<Completion> completions;
};

// With sync=true a fakesink holds each buffer until its clock time, so a second of sound takes a
// second and positions advance as on real hardware. Without it a Play could end before a test read
// a single position.
GstMultimediaSystem::Options FakeSinks(std::string cdDevice = {}) {
  GstMultimediaSystem::Options options;
  options.audioSink = "fakesink sync=true";
  options.videoSink = "fakesink sync=true";
  // The lambda owns a copy of the path, so the options stay valid after the caller's string is
  // gone.
  options.cdDevice = [cdDevice] { return cdDevice; };
  return options;
}

// Gives each test its own directory and event list. The devices are locals of the test bodies and
// so are destroyed before events_, to which they hold a plain pointer.
class GstDevice : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(directory_.isValid()); }

  // An empty name yields the directory itself, which the disc tests pass to WriteCdImage and
  // BadFilesFailWithAReason opens as if it were a file.
  std::string Path(const std::string& name) const {
    return directory_.filePath(QString::fromStdString(name)).toStdString();
  }

  std::unique_ptr<MultimediaDevice> NewDevice(const std::string& cdDevice = {}) {
    // The system is a temporary that is gone after this statement, so a device has to work without
    // the system that made it.
    auto device = GstMultimediaSystem(FakeSinks(cdDevice)).NewDevice();
    device->SetEventSink(&events_);
    return device;
  }

  // Waits for the running Play to end; its completion, if it came.
  std::optional<Completion> WaitForPlayEnd(int milliseconds = 15000) {
    // The size is taken on entry, so a completion recorded earlier is not mistaken for the awaited
    // one; if the end has already been reported, this waits for another and gives nothing at the
    // timeout.
    const std::size_t before = events_.completions.size();
    if (!WaitFor([&] { return events_.completions.size() > before; }, milliseconds)) return {};
    return events_.completions.back();
  }

  QTemporaryDir directory_;
  RecordedEvents events_;
};

// --- the disc ---

TEST_F(GstDevice, ReadsTheTableOfContentsOfAnImage) {
  const struct {
    const char* name;
    std::vector<int> sectors;
  } cases[] = {
      {"one track", {150}},
      {"three tracks of other lengths", {150, 225, 113}},
      {"twelve tracks", {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same two file names over those of the case before; the earlier device
    // is already destroyed at the end of its round.
    const std::string cue = media_files::WriteCdImage(Path(""), "disc", c.sectors);
    const auto device = NewDevice(cue);
    ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
    EXPECT_EQ(device->DeviceType(), "CDAudio");
    EXPECT_EQ(device->Mode(), MciMode::Stopped);
    ASSERT_EQ(device->Tracks(), static_cast<int>(c.sectors.size()));
    int sector = 0;
    for (int track = 1; track <= device->Tracks(); ++track) {
      EXPECT_EQ(device->TrackPosition(track), SectorMilliseconds(sector)) << "track " << track;
      // The length is the difference of two rounded-down positions, not the rounded length of the
      // track alone. In the twelve-track case track 2 covers sectors 40 to 81, from 533 to 1080
      // ms, which makes 547, while 41 sectors converted alone would give 546.
      EXPECT_EQ(device->TrackLength(track),
                SectorMilliseconds(sector + c.sectors[static_cast<std::size_t>(track - 1)]) -
                    SectorMilliseconds(sector))
          << "track " << track;
      sector += c.sectors[static_cast<std::size_t>(track - 1)];
    }
    EXPECT_EQ(device->Length(), SectorMilliseconds(sector));
    EXPECT_EQ(device->Start(), 0);
    EXPECT_EQ(device->Position(), 0);
    // A track number past the last one answers 0 instead of failing.
    EXPECT_EQ(device->TrackPosition(device->Tracks() + 1), 0);
    EXPECT_TRUE(device->Capabilities().hasTracks);
    EXPECT_FALSE(device->Capabilities().canEject) << "an image is no drive";
    EXPECT_EQ(device->Eject(), MciError::NotSupported);
    EXPECT_EQ(device->Tracks(), static_cast<int>(c.sectors.size())) << "Eject left the image";
  }
}

TEST_F(GstDevice, AMissingDriveOrDiscOpensWithNoTracks) {
  std::string bad = media_files::WriteCdImage(Path(""), "bad", {150, 150});
  // The cue sheet stays and still names the image, so the device finds a readable table with no
  // sound behind it.
  std::remove(Path("bad.bin").c_str());
  ASSERT_TRUE(media_files::WriteBytes(Path("garbage.cue"), "\x01\x02 not a cue sheet\n"));
  media_files::WriteCdImage(Path(""), "short", {150, 150});
  // Two tracks of 150 sectors need 705600 bytes at 2352 a sector; the image is cut to 1000 while
  // its cue sheet stays intact.
  ASSERT_TRUE(media_files::WriteBytes(Path("short.bin"), std::string(1000, '\0')));
  // The second track starts before the first: the table cannot be trusted.
  media_files::WriteCdImage(Path(""), "unordered", {150, 150});
  // Only the cue sheet is replaced, the image keeps its full size. Track 1 is put at 00:02:00,
  // which is sector 150, and track 2 at sector 0.
  ASSERT_TRUE(media_files::WriteBytes(Path("unordered.cue"),
                                      "FILE \"unordered.bin\" BINARY\n"
                                      "  TRACK 01 AUDIO\n    INDEX 01 00:02:00\n"
                                      "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
  const struct {
    const char* name;
    std::string device;
  } cases[] = {
      {"no drive at all", Path("no-such-drive")},
      {"a cue sheet that names a missing image", bad},
      {"a cue sheet of garbage", Path("garbage.cue")},
      {"an image shorter than its table", Path("short.cue")},
      {"a table whose tracks start out of order", Path("unordered.cue")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = NewDevice(c.device);
    // Opening succeeds even so: a missing or unreadable disc shows in the mode and the track
    // count, and as an error only once Play is asked for.
    ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
    EXPECT_EQ(device->Tracks(), 0);
    EXPECT_EQ(device->Mode(), MciMode::NotReady);
    EXPECT_EQ(device->Length(), 0);
    EXPECT_EQ(device->Play(std::nullopt, std::nullopt), MciError::NoMedia);
    EXPECT_EQ(device->Mode(), MciMode::NotReady);
  }
}

TEST_F(GstDevice, PlaysATrackFromItsStartToItsEnd) {
  const std::string cue = media_files::WriteCdImage(Path(""), "disc", {75, 90, 60});
  const auto device = NewDevice(cue);
  ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
  const Milliseconds start = device->TrackPosition(2);
  // The start of track 3 serves as the end of track 2: with 75 and 90 sectors before it, track 2
  // runs from 1000 to 2200 ms.
  const Milliseconds end = device->TrackPosition(3);
  ASSERT_EQ(device->Play(start, end), MciError::None);
  EXPECT_EQ(device->Mode(), MciMode::Playing);
  std::vector<Milliseconds> seen;
  // Each poll records the position before it looks for the completion, so the last sample may be
  // taken after the end and must still not exceed it.
  ASSERT_TRUE(WaitFor([&] {
    seen.push_back(device->Position());
    return !events_.completions.empty();
  }));
  const Completion done = events_.completions.back();
  EXPECT_EQ(done.notify, MciNotify::Successful);
  EXPECT_EQ(done.command, MciCommand::Play);
  EXPECT_EQ(device->Mode(), MciMode::Stopped);
  EXPECT_EQ(device->Position(), end);
  // With fewer samples the order check below would prove next to nothing.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), start);
  EXPECT_LT(seen.front(), start + 500) << "began at the track's start";
  EXPECT_LE(seen.back(), end);
}

TEST_F(GstDevice, PlaysOnAcrossATrackBoundaryWhileTheEndLiesBeyond) {
  const std::string cue = media_files::WriteCdImage(Path(""), "disc", {60, 60, 60});
  const auto device = NewDevice(cue);
  ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
  const Milliseconds boundary = device->TrackPosition(2);
  // The tracks start at 0, 800 and 1600 ms, so this Play runs from 400 to 1900 and has to cross
  // two boundaries without stopping at either.
  const Milliseconds end = device->TrackPosition(3) + 300;
  ASSERT_EQ(device->Play(boundary - 400, end), MciError::None);
  // The positions read while it plays.
  std::vector<Milliseconds> seen;
  ASSERT_TRUE(WaitFor([&] {
    if (!events_.completions.empty()) return true;
    seen.push_back(device->Position());
    return false;
  }));
  EXPECT_EQ(events_.completions.back().notify, MciNotify::Successful);
  EXPECT_EQ(device->Position(), end);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "one linear scale";
  // Both bounds are exclusive, so a position resting exactly on a track's start or on the end does
  // not count as having played there. An empty list fails too, although it would pass as sorted.
  const auto playedBetween = [&](Milliseconds from, Milliseconds to) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](Milliseconds p) { return p > from && p < to; });
  };
  EXPECT_TRUE(playedBetween(boundary - 400, boundary)) << "track 1 played";
  EXPECT_TRUE(playedBetween(boundary + 200, device->TrackPosition(3))) << "track 2 played";
  EXPECT_TRUE(playedBetween(device->TrackPosition(3) + 100, end)) << "track 3 played";
}

TEST_F(GstDevice, SeekStopsAndTheNextPlayStartsThere) {
  const std::string cue = media_files::WriteCdImage(Path(""), "disc", {75, 150, 75});
  const auto device = NewDevice(cue);
  ASSERT_EQ(device->Open("CDAudio", ""), MciError::None);
  ASSERT_EQ(device->Play(0, std::nullopt), MciError::None);
  ASSERT_TRUE(WaitFor([&] { return device->Position() > 100; }));
  // Track 2 starts at 1000 ms, so the target is 1500, inside a track rather than at its start;
  // track 3 starts at 3000.
  const Milliseconds target = device->TrackPosition(2) + 500;
  ASSERT_EQ(device->Seek(target), MciError::None);
  EXPECT_EQ(device->Mode(), MciMode::Stopped);
  EXPECT_EQ(device->Position(), target);
  // Passes only if the Aborted of the interrupted Play is delivered after Seek has returned, since
  // WaitForPlayEnd skips what is already recorded.
  const auto aborted = WaitForPlayEnd();
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->notify, MciNotify::Aborted);

  // Without a start the device plays from its present position, here the target of the Seek, and
  // without an end it plays to the end of the disc.
  ASSERT_EQ(device->Play(std::nullopt, std::nullopt), MciError::None);
  ASSERT_TRUE(WaitFor([&] { return device->Position() > target + 200; }));
  EXPECT_LT(device->Position(), device->TrackPosition(3)) << "played on from the target";
  ASSERT_EQ(device->Stop(), MciError::None);
  const Milliseconds stoppedAt = device->Position();
  EXPECT_GT(stoppedAt, target);
  EXPECT_EQ(device->Mode(), MciMode::Stopped);
  ASSERT_EQ(device->Seek(device->Start()), MciError::None);
  EXPECT_EQ(device->Position(), 0);
  // The valid range ends at the length, 4000 ms here, so 4001 is the first position refused.
  EXPECT_EQ(device->Seek(device->Length() + 1), MciError::OutOfRange);
}

// --- files ---

TEST_F(GstDevice, PlaysEachKindOfFileToItsEndAndAgainFromTheStart) {
  ASSERT_TRUE(media_files::WriteBytes(Path("tone.wav"), media_files::WaveBytes(700)));
  ASSERT_TRUE(media_files::WriteBytes(Path("note.mid"), media_files::MidiBytes(700)));
  // 18 frames at the 25 a second that WriteAvi asks for last 720 ms, the length expected below.
  ASSERT_TRUE(media_files::WriteAvi(Path("picture.avi"), 18));
  const struct {
    const char* file;
    const char* deviceType;
    Milliseconds length;
  } cases[] = {
      {"tone.wav", "WaveAudio", 700},
      {"note.mid", "Sequencer", 700},
      {"picture.avi", "AVIVideo", 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto device = NewDevice();
    ASSERT_EQ(device->Open("", Path(c.file)), MciError::None);
    EXPECT_EQ(device->DeviceType(), c.deviceType);
    EXPECT_EQ(device->Tracks(), 1);
    // The length may differ a little from the nominal one, by up to 60 ms, because container and
    // decoder need not report it to the millisecond.
    EXPECT_NEAR(static_cast<double>(device->Length()), static_cast<double>(c.length), 60);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round == 1 ? "first play" : "play after the end");
      ASSERT_EQ(device->Play(0, std::nullopt), MciError::None);
      EXPECT_LT(device->Position(), 200) << "starts at the beginning";
      // Proves that the sound is moving before the end is awaited. Some 600 ms are left at this
      // point, so the completion cannot slip in before WaitForPlayEnd takes its count.
      ASSERT_TRUE(WaitFor([&] { return device->Position() > 100; }));
      const auto end = WaitForPlayEnd();
      ASSERT_TRUE(end);
      EXPECT_EQ(end->notify, MciNotify::Successful);
      // Compared with the length the device itself reports, without tolerance: a finished Play
      // rests exactly at the end.
      EXPECT_EQ(device->Position(), device->Length());
      EXPECT_EQ(device->Mode(), MciMode::Stopped);
    }
  }
}

TEST_F(GstDevice, PausesAndResumesAFile) {
  ASSERT_TRUE(media_files::WriteBytes(Path("tone.wav"), media_files::WaveBytes(3000)));
  const auto device = NewDevice();
  ASSERT_EQ(device->Open("", Path("tone.wav")), MciError::None);
  ASSERT_EQ(device->Play(std::nullopt, std::nullopt), MciError::None);
  ASSERT_TRUE(WaitFor([&] { return device->Position() > 300; }));
  ASSERT_EQ(device->Pause(), MciError::None);
  EXPECT_EQ(device->Mode(), MciMode::Paused);
  const Milliseconds pausedAt = device->Position();
  // Pausing also ends the Play command with a completion; its kind is not checked here. The wait
  // gives the position time to drift if the pause did not hold.
  ASSERT_TRUE(WaitForPlayEnd());
  EXPECT_EQ(device->Position(), pausedAt) << "held while paused";
  ASSERT_EQ(device->Play(std::nullopt, std::nullopt), MciError::None);
  ASSERT_TRUE(WaitFor([&] { return device->Position() > pausedAt + 200; }));
  ASSERT_EQ(device->Seek(1000), MciError::None);
  EXPECT_EQ(device->Position(), 1000);
  // Starts at 1000, where the Seek left it, and has to stop at 1400 although the file goes on to
  // 3000.
  ASSERT_EQ(device->Play(std::nullopt, 1400), MciError::None);
  const auto end = WaitForPlayEnd();
  ASSERT_TRUE(end);
  // The Seek's own Aborted came first; this is the Play to 1400.
  ASSERT_TRUE(WaitFor([&] { return events_.completions.back().notify == MciNotify::Successful; }));
  EXPECT_EQ(device->Position(), 1400);
}

TEST_F(GstDevice, BadFilesFailWithAReason) {
  ASSERT_TRUE(media_files::WriteBytes(Path("garbage.wav"), std::string(4000, '\x5A')));
  ASSERT_TRUE(media_files::WriteBytes(Path("empty.mp3"), ""));
  // The name says AVI but the content is a PDF. It gives NoDevice where unrecognisable bytes give
  // UnsupportedFile, so the content decides and not the extension.
  ASSERT_TRUE(media_files::WriteBytes(Path("paper.avi"),
                                      "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer\n"
                                      "<< /Root 1 0 R >>\n%%EOF\n"));
  const struct {
    const char* name;
    std::string file;
    MciError error;
  } cases[] = {
      {"garbage", Path("garbage.wav"), MciError::UnsupportedFile},
      {"an empty file", Path("empty.mp3"), MciError::UnsupportedFile},
      {"a type nothing here decodes", Path("paper.avi"), MciError::NoDevice},
      {"a missing file", Path("missing.wav"), MciError::FileNotFound},
      {"a directory", Path(""), MciError::FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = NewDevice();
    EXPECT_EQ(device->Open("", c.file), c.error);
    // A failed Open leaves the device as if it had never been opened, and Play then reports
    // NotOpen rather than the reason the file was refused.
    EXPECT_EQ(device->Mode(), MciMode::NotOpen);
    EXPECT_EQ(device->Tracks(), 0);
    EXPECT_EQ(device->Play(std::nullopt, std::nullopt), MciError::NotOpen);
  }
}

TEST_F(GstDevice, ATruncatedFilePlaysWhatItHoldsAndEnds) {
  // The header promises 5000 ms, 882000 bytes of samples, but only 400 ms, 70560 bytes, follow.
  // How the Play ends is left open; it must not hang waiting for the rest.
  ASSERT_TRUE(media_files::WriteBytes(Path("cut.wav"), media_files::WaveBytes(400, 5000)));
  const auto device = NewDevice();
  ASSERT_EQ(device->Open("", Path("cut.wav")), MciError::None);
  ASSERT_EQ(device->Play(std::nullopt, std::nullopt), MciError::None);
  const auto end = WaitForPlayEnd();
  ASSERT_TRUE(end) << "the play ended";
  EXPECT_NE(device->Mode(), MciMode::Playing);
}

TEST(GstVideo, PlaysInAWindowOfItsOwn) {
  if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const std::string avi = directory.filePath("picture.avi").toStdString();
  ASSERT_TRUE(media_files::WriteAvi(avi, 50));
  // Only the sound goes to a fake sink; the video sink keeps its default, which is what opens a
  // real window.
  GstMultimediaSystem::Options options;
  options.audioSink = "fakesink sync=true";
  RecordedEvents events;
  const auto device = GstMultimediaSystem(options).NewDevice();
  device->SetEventSink(&events);
  // Taken before Open, so the window is recognised by the count rising above this and its removal
  // by the count falling back to it.
  const auto before = desktop::ManagedWindowTitles();
  ASSERT_EQ(device->Open("", avi), MciError::None);
  ASSERT_EQ(device->Play(std::nullopt, std::nullopt), MciError::None);
  EXPECT_TRUE(WaitFor([&] { return desktop::ManagedWindowTitles().size() > before.size(); }))
      << "a video window appeared";
  ASSERT_TRUE(WaitFor([&] { return !events.completions.empty(); }));
  EXPECT_EQ(events.completions.back().notify, MciNotify::Successful);
  // The file has already played to its end here; the check that follows looks for the window to be
  // gone after Close.
  ASSERT_EQ(device->Close(), MciError::None);
  EXPECT_TRUE(WaitFor([&] { return desktop::ManagedWindowTitles().size() == before.size(); }))
      << "and went with the file";
}

// --- what the machine plays ---

TEST(GstCatalogue, ListsTheDeviceTypesAndFileTypesThatPlayHere) {
  const MediaCatalogue catalogue = GstMediaCatalogue().ReadMediaCatalogue();
  std::vector<std::string> devices;
  for (const auto& [device, driver] : catalogue.devices) {
    // CDAudio comes only with a drive, which test machines rarely have.
    if (device != "CDAudio") devices.push_back(device);
    EXPECT_FALSE(driver.empty()) << device;
  }
  // Compares the order as well as the names, so a device type that moves in the list fails as
  // surely as a missing one.
  EXPECT_EQ(devices, (std::vector<std::string>{"WaveAudio", "Sequencer", "AVIVideo", "MPEGVideo"}));
  ASSERT_FALSE(catalogue.extensions.empty());
  EXPECT_EQ(catalogue.extensions.front(),
            (std::pair<std::string, std::string>{"wav", "WaveAudio"}));
  // Gives the device of the first matching extension, or an empty string when the catalogue does
  // not list it.
  const auto deviceFor = [&](const std::string& extension) {
    for (const auto& [key, device] : catalogue.extensions)
      if (key == extension) return device;
    return std::string();
  };
  EXPECT_EQ(deviceFor("mid"), "Sequencer");
  EXPECT_EQ(deviceFor("rmi"), "Sequencer");
  EXPECT_EQ(deviceFor("avi"), "AVIVideo");
  for (const char* extension : {"mp3", "ogg", "flac", "mkv", "mp4"}) {
    EXPECT_EQ(deviceFor(extension), "MPEGVideo") << extension;
  }
  for (const char* extension : {"pdf", "jpg", "txt", "png", "zip"}) {
    EXPECT_EQ(deviceFor(extension), "") << extension << " is no media file";
  }
}

TEST(GstCatalogue, LeavesOutTheSequencerWithoutASoundFont) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  desktop::ScopedEnvironment environment;
  // Has to be set before the catalogue is read. The data directories then hold nothing, so no
  // sound font is found there.
  environment.Set("XDG_DATA_DIRS", empty.path().toStdString());
  const MediaCatalogue catalogue = GstMediaCatalogue().ReadMediaCatalogue();
  for (const auto& [device, driver] : catalogue.devices) EXPECT_NE(device, "Sequencer");
  for (const auto& [extension, device] : catalogue.extensions) {
    EXPECT_NE(device, "Sequencer") << extension;
  }
  // The loops above would also pass on an empty catalogue; this rules that out.
  EXPECT_FALSE(catalogue.devices.empty()) << "the rest stays";
}

TEST(GstCdEntry, NamesTheDeviceAfterTheDriver) {
  EXPECT_EQ(CdDeviceFromMciEntry("cdiocddasrc"), "");
  EXPECT_EQ(CdDeviceFromMciEntry("cdiocddasrc /dev/sr1"), "/dev/sr1");
  // The spaces around the device are dropped but those inside it stay, so a path with a space in
  // it remains whole.
  EXPECT_EQ(CdDeviceFromMciEntry("cdiocddasrc   /tmp/my disc.cue  "), "/tmp/my disc.cue");
  EXPECT_EQ(CdDeviceFromMciEntry(""), "");
}

}  // namespace
}  // namespace tolvane
