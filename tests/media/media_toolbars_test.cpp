// SPDX-License-Identifier: GPL-3.0-or-later
// The CD and media toolbars on the simulated desktop, over scripted devices.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTimer>
#include <numeric>

#include "desktop_tools.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "media/cd_toolbar.h"
#include "media/media_toolbar.h"
#include "strip_fixture.h"

namespace tolvane {
namespace {

using sim::Choose;
using sim::SimMultimediaDevice;

// Runs the whole strip on a simulated desktop and checks its CD and media toolbars through the
// commands their devices record. A test first fills the simulated media table and the ini files,
// then starts the strip, and then acts as a user by clicking buttons, choosing entries or running
// menu commands. Player status updates are emitted by hand, so the tests need not wait for the
// timer. Results are read back from labels, lists, buttons, message boxes and the device's command
// list. Where a test starts the strip several times, it destroys the form between rounds.
constexpr char kInUse[] = "Another CD Player is already loaded, please close it down.";

// A strip whose drive holds the disc each test puts in first.
class CDToolbarTest : public StripFixture {
 protected:
  // Tracks of 1 s, 2 s, 3 s ... from 2 s into the disc.
  void InsertDisc(int tracks) {
    // The drive's medium is filed under its device type, whereas the media tests below file theirs
    // under the file's path.
    sim::SimMedium& drive = sim.multimedia().media["CDAudio"];
    drive.start = 2000;
    // A test may insert a second disc, and its tracks must replace the old ones.
    drive.trackLengths.clear();
    // Lengths of 1000, 2000 and 3000 ms put the starts at 2000, 3000 and 5000. StartOf gives the
    // same for track 3: 2000 + 1000 * 2 * 3 / 2 = 5000.
    for (int track = 1; track <= tracks; ++track) drive.trackLengths.push_back(1000 * track);
  }
  // Where the inserted disc's track begins.
  static Milliseconds StartOf(int track) { return 2000 + 1000 * (track - 1) * track / 2; }
  void Start() { ASSERT_TRUE(StartStrip()); }
  // The reference is good only while the form lives; after form.reset() the strip must be started
  // again first.
  CDToolbar& CD() { return *form->cdToolbar; }
  SimMultimediaDevice& Device() { return *sim.multimedia().DeviceThatOpened("CDAudio"); }
  QStringList Items() {
    QStringList items;
    for (int i = 0; i < CD().TracksList->count(); ++i) items << CD().TracksList->itemText(i);
    return items;
  }
  // "1" up to the count, the texts a filled track list should hold; a count of 0 gives an empty
  // list.
  static QStringList Numbers(int count) {
    QStringList numbers;
    for (int i = 1; i <= count; ++i) numbers << QString::number(i);
    return numbers;
  }
  // As the user chooses an entry: the drop-down opens, then the click.
  void Choose(const QString& item) {
    // Opening the list can change what it holds, as with a one-track disc, so the entry is looked
    // up after this signal.
    emit CD().TracksList->dropDownOpening();
    const int index = CD().TracksList->findText(item);
    ASSERT_GE(index, 0);
    // Setting the index from code does not count as a user's choice in Qt, so the activated signal
    // is sent separately.
    CD().TracksList->setCurrentIndex(index);
    emit CD().TracksList->activated(index);
  }
  void Click(MMButton button) { CD().MMCDControl->ButtonWidget(button).click(); }
  bool Available(MMButton button) { return CD().MMCDControl->ButtonAvailable(button); }
  QString TrackLabel() { return CD().CurrentTrackLabel->text(); }
  int BoxesShown() { return static_cast<int>(sim.ui().messages.size()); }
};

TEST_F(CDToolbarTest, StartUpReadsTheTrackTableAndListsTheTracks) {
  struct Case {
    int tracks;
    QStringList startUpList;
    QStringList droppedDownList;
  };
  // A single track is listed at start-up, but the list is emptied when it drops down; with 12
  // tracks it stays the same.
  const Case cases[] = {{0, {}, {}}, {1, {"1"}, {}}, {12, Numbers(12), Numbers(12)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracks);
    InsertDisc(c.tracks);
    Start();
    EXPECT_EQ(Items(), c.startUpList);
    EXPECT_EQ(CD().NumTracksLabel->text(), QStringLiteral("No. of tracks: %1").arg(c.tracks));
    EXPECT_EQ(TrackLabel(), "Current Track: 1");
    EXPECT_EQ(CD().CurrentTrack, 1);
    // The table is indexed by track number, so slot 0 belongs to no track and holds 0.
    EXPECT_EQ(CD().TrackStart[0], 0);
    for (int track = 1; track <= c.tracks; ++track)
      EXPECT_EQ(CD().TrackStart[static_cast<std::size_t>(track)], StartOf(track));
    // The slot after the last track must be 0 too, for instance slot 13 with 12 tracks.
    EXPECT_EQ(CD().TrackStart[static_cast<std::size_t>(c.tracks) + 1], 0);
    EXPECT_EQ(CD().MMCDControl->UpdateInterval(), 1000);
    emit CD().TracksList->dropDownOpening();
    EXPECT_EQ(Items(), c.droppedDownList);
    EXPECT_EQ(BoxesShown(), 0);
    // The next round needs a fresh strip that reads the new disc at its start-up.
    form.reset();
  }
}

TEST_F(CDToolbarTest, AChosenTrackPlaysFromItsStartAndSetsPrevAndNext) {
  InsertDisc(12);
  Start();
  struct Case {
    const char* item;
    bool prev, next;
  };
  // The last track has no next and the first no previous. Track 5 comes after both, to show that
  // the buttons switched off are given back.
  for (const Case& c : {Case{"12", true, false}, Case{"1", false, true}, Case{"5", true, true}}) {
    SCOPED_TRACE(c.item);
    const int track = QString(c.item).toInt();
    Choose(c.item);
    // The dash stands for an end position that was not given. Track 5 gives "Play 12000 -", as
    // 2000 + 1000 * 4 * 5 / 2 = 12000.
    EXPECT_EQ(Device().commands.back(), "Play " + std::to_string(StartOf(track)) + " -");
    EXPECT_EQ(TrackLabel(), QStringLiteral("Current Track: %1").arg(track));
    EXPECT_EQ(CD().CurrentTrack, track);
    EXPECT_EQ(Available(MMButton::Prev), c.prev);
    EXPECT_EQ(Available(MMButton::Next), c.next);
  }
  EXPECT_EQ(sim.ui().messages.size(), 0u);
}

TEST_F(CDToolbarTest, ClickingInTheListOfAOneTrackDiscDoesNothing) {
  InsertDisc(1);
  Start();
  const std::size_t commands = Device().commands.size();
  // The start-up list holds "1"; a click without opening the list.
  CD().TracksList->setCurrentIndex(0);
  // Sent without dropDownOpening, so the start-up entry is still in the list when it is chosen.
  emit CD().TracksList->activated(0);
  EXPECT_EQ(Device().commands.size(), commands);
  EXPECT_EQ(Device().Mode(), MciMode::Stopped);
}

TEST_F(CDToolbarTest, AStatusUpdateScansForTheTrackThatHoldsThePosition) {
  InsertDisc(12);
  Start();
  Choose("3");
  QStringList labels;
  // Notes the label at every read of the position, which makes the numbers passed during a scan
  // visible. Reads made before the scan goes back to track 1 still see the old label, so the check
  // below starts at the first "Current Track: 1".
  Device().onPositionRead = [this, &labels] { labels << TrackLabel(); };
  // Track 6 runs from 17000 to 23000, so 17010 lies just inside it, three tracks on from the
  // chosen one.
  Device().SetPosition(StartOf(6) + 10);
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_EQ(TrackLabel(), "Current Track: 6");
  EXPECT_EQ(CD().CurrentTrack, 6);
  // The label passes through every number on the way, the position read anew each time.
  const QStringList passed = labels.mid(labels.indexOf("Current Track: 1"));
  EXPECT_EQ(passed, (QStringList{"Current Track: 1", "Current Track: 2", "Current Track: 3",
                                 "Current Track: 4", "Current Track: 5", "Current Track: 6"}));
  // Within the track nothing moves; past the last track's start the scan ends on it.
  labels.clear();
  // 17500 is still in track 6. A new scan would show as the label going through track 1.
  Device().SetPosition(StartOf(6) + 500);
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_FALSE(labels.contains("Current Track: 1"));
  // 68100 lies in the last track, where the table has no later start to compare with: slot 13 is
  // 0.
  Device().SetPosition(StartOf(12) + 100);
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_EQ(TrackLabel(), "Current Track: 12");
  // Back at the start of the disc.
  Device().SetPosition(StartOf(1));
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_EQ(TrackLabel(), "Current Track: 1");
  EXPECT_EQ(CD().CurrentTrack, 1);
}

// The toolbars behind the front one stay shown but out of sight: they paint
// nothing, and the CD player's status is not asked for every second.
TEST_F(CDToolbarTest, OnlyTheToolbarInFrontPaintsAndAsksThePlayersStatus) {
  InsertDisc(3);
  Start();
  // The control's own timer, found by its object name.
  const auto& statusTimer = *CD().MMCDControl->findChild<QTimer*>(QStringLiteral("StatusUpdate"));
  // The CD toolbar comes first and last, so the timer is seen running, stopped behind two other
  // toolbars, and running again.
  for (const std::int16_t front : {kCDToolbar, kInfoToolbar, kTimeToolbar, kCDToolbar}) {
    SCOPED_TRACE(front);
    form->ShowToolbar(front);
    // Containers are numbered like the toolbars, 0 to 5, and just the one in front may paint.
    for (int toolbar = 0; toolbar < 6; ++toolbar)
      EXPECT_EQ(form->Container(toolbar).updatesEnabled(), toolbar == front) << toolbar;
    EXPECT_EQ(statusTimer.isActive(), front == kCDToolbar);
  }
}

TEST_F(CDToolbarTest, StatusEventsBeforeTheTrackTableIsReadChangeNothing) {
  InsertDisc(12);
  // The saved toolbar is the CD toolbar: it comes to the front before the device is open.
  TolvaneIni("[Settings]\nToolbar=4\n");
  Start();
  EXPECT_EQ(form->FrontToolbar(), kCDToolbar);
  // Coming to the front updates the status while there are no tracks to scan; that must neither
  // raise a message nor move the label off track 1.
  EXPECT_EQ(BoxesShown(), 0);
  EXPECT_EQ(TrackLabel(), "Current Track: 1");
}

TEST_F(CDToolbarTest, StopSeeksToTheStartOfTheDiscAndShowsTrackOne) {
  InsertDisc(12);
  Start();
  Choose("7");
  // Choosing the track has already recorded a Play; clearing it lets the whole list be compared.
  Device().commands.clear();
  Click(MMButton::Stop);
  // The order matters: first the seek to 2000, where track 1 begins, and then the stop.
  EXPECT_EQ(Device().commands,
            (std::vector<std::string>{"Seek " + std::to_string(StartOf(1)), "Stop"}));
  EXPECT_EQ(Device().Position(), StartOf(1));
  EXPECT_EQ(TrackLabel(), "Current Track: 1");
  EXPECT_EQ(CD().CurrentTrack, 1);
  EXPECT_EQ(CD().MMCDControl->Track(), 1);
}

TEST_F(CDToolbarTest, PrevPlaysThePreviousTrackAndNextLeavesTheNumberToTheNextUpdate) {
  InsertDisc(12);
  Start();
  Choose("5");
  Device().commands.clear();
  Click(MMButton::Prev);
  // Track 4 starts at 8000. Just the first command is checked, so others may follow the Play.
  EXPECT_EQ(Device().commands.front(), "Play " + std::to_string(StartOf(4)) + " -");
  EXPECT_EQ(Device().Mode(), MciMode::Playing);
  EXPECT_EQ(Device().Position(), StartOf(4));
  EXPECT_EQ(CD().CurrentTrack, 4);
  EXPECT_EQ(TrackLabel(), "Current Track: 4");
  Click(MMButton::Next);
  EXPECT_EQ(Device().Position(), StartOf(5));
  // The device is already at 12000, the start of track 5, but Next leaves the label alone until a
  // status update finds the new track.
  EXPECT_EQ(TrackLabel(), "Current Track: 4");
  Device().SetPosition(StartOf(5) + 10);  // playing on
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_EQ(TrackLabel(), "Current Track: 5");
  // From track 1 Prev plays from the start of the disc, and stops at track 0.
  Choose("2");
  // The first Prev goes from 2 to 1 and the second from 1 to 0. A third stays at 0, with the disc
  // playing from 2000.
  Click(MMButton::Prev);
  Click(MMButton::Prev);
  EXPECT_EQ(CD().CurrentTrack, 0);
  Click(MMButton::Prev);
  EXPECT_EQ(CD().CurrentTrack, 0);
  EXPECT_EQ(Device().Position(), StartOf(1));
  EXPECT_EQ(Device().Mode(), MciMode::Playing);
}

TEST_F(CDToolbarTest, EnableCDPlayerOpensTheDriveAgainForTheDiscNowInIt) {
  InsertDisc(0);
  Start();
  EXPECT_EQ(Items(), QStringList{});
  // The disc is changed while the strip runs; the menu command has to pick up the new one.
  InsertDisc(3);
  form->MenuCommand(entry::kEnableCDPlayer);
  EXPECT_EQ(form->FrontToolbar(), kCDToolbar);
  EXPECT_EQ(form->CurrentToolbar, kCDToolbar);
  // This caption is written "No.of", without the space that the start-up caption has.
  EXPECT_EQ(CD().NumTracksLabel->text(), "No.of tracks: 3");
  EXPECT_EQ(TrackLabel(), "Current Track: 1");
  EXPECT_EQ(Items(), Numbers(3));
  EXPECT_EQ(CD().TrackStart[3], StartOf(3));
  // Again: the list is filled anew, not appended to.
  form->MenuCommand(entry::kEnableCDPlayer);
  EXPECT_EQ(Items(), Numbers(3));
  EXPECT_EQ(BoxesShown(), 0);
}

TEST_F(CDToolbarTest, ADriveHeldByAnotherProgramIsReportedAndReopeningIgnoresIt) {
  InsertDisc(5);
  // InsertDisc leaves openError alone, so it is set separately, and before Start, which opens the
  // drive.
  sim.multimedia().media["CDAudio"].openError = MciError::DeviceInUse;
  Start();
  // An ASSERT, because the next lines read the first message.
  ASSERT_EQ(BoxesShown(), 1);
  EXPECT_EQ(sim.ui().messages[0].text, kInUse);
  EXPECT_EQ(sim.ui().messages[0].flags, mb::OK);
  EXPECT_EQ(sim.ui().messages[0].title, "");
  EXPECT_EQ(Items(), QStringList{});
  // Bringing the toolbar to the front updates it and reports once; the
  // reopening that follows ignores its errors.
  form->MenuCommand(entry::kEnableCDPlayer);
  EXPECT_EQ(BoxesShown(), 2);
  // The failed reopening shows up in the count of 0 tracks and not in another message.
  EXPECT_EQ(CD().NumTracksLabel->text(), "No.of tracks: 0");
  // The other program let go.
  sim.multimedia().media["CDAudio"].openError = MciError::None;
  form->MenuCommand(entry::kEnableCDPlayer);
  EXPECT_EQ(BoxesShown(), 3);  // from bringing it to the front, before the reopening
  EXPECT_EQ(CD().NumTracksLabel->text(), "No.of tracks: 5");
  // With the drive open again, a status update no longer reports anything.
  emit CD().MMCDControl->StatusUpdate();
  EXPECT_EQ(BoxesShown(), 3);
}

TEST_F(CDToolbarTest, WithoutACDDriverTheControlIsDisabled) {
  SystemIni("[mci]\nWaveAudio=wave\n");
  InsertDisc(4);
  Start();
  // There is a disc in the drive, but [mci] names no CDAudio driver, and that alone disables the
  // control.
  EXPECT_FALSE(CD().MMCDControl->isEnabled());
  EXPECT_FALSE(Available(MMButton::Play));
}

// The media toolbar, with the file types Win.ini lists.
class MediaToolbarTest : public StripFixture {
 protected:
  void WinIni(const std::string& contents) {
    sim::SimPlatform::WriteFile(sim.system().windowsDirectory + "/Win.ini", contents);
  }
  void Start() { ASSERT_TRUE(StartStrip()); }
  MediaToolbar& Media() { return *form->mediaToolbar; }
  // The media player's device: the one that is not the CD player's.
  SimMultimediaDevice& Device() { return *sim.multimedia().devices().at(1); }
  void OpenMedia(std::optional<QString> answer) {
    // The answer must be queued first, since the dialog is asked for and answered inside the menu
    // command. No value means that the user cancels.
    sim.ui().fileDialogAnswers.push_back(std::move(answer));
    form->MenuCommand(entry::kOpenMedia);
  }
  QString FileName() { return Media().FileNamePanel->caption(); }
  void Click(MMButton button) { Media().MMMediaControl->ButtonWidget(button).click(); }
};

TEST(MediaFilterTest, JoinsEachFileTypeWithItsDevice) {
  // The first list holds the extensions and the second the devices, paired by position. Pairs are
  // joined by a bar, with none after the last.
  EXPECT_EQ(MediaFilter({{"wav", "mid"}, {"waveaudio", "sequencer"}}),
            "waveaudio (*.wav)|*.wav|sequencer (*.mid)|*.mid");
  EXPECT_EQ(MediaFilter({{"avi"}, {"AVIVideo"}}), "AVIVideo (*.avi)|*.avi");
}

TEST_F(MediaToolbarTest, OpenMediaOffersTheFileTypesOfWinIniAndOpensTheChosenFile) {
  WinIni("[mci extensions]\nwav=waveaudio\nmid=sequencer\n");
  sim.multimedia().media["/home/u/a.wav"] = {.deviceType = "WaveAudio", .trackLengths = {3000}};
  Start();
  OpenMedia("/home/u/a.wav");
  ASSERT_EQ(sim.ui().fileDialogs.size(), 1u);
  // The first type listed in Win.ini supplies the default extension.
  EXPECT_EQ(sim.ui().fileDialogs[0].defaultExtension, "wav");
  EXPECT_EQ(sim.ui().fileDialogs[0].title, "Open Media Type...");
  EXPECT_EQ(sim.ui().fileDialogs[0].filter, "waveaudio (*.wav)|*.wav|sequencer (*.mid)|*.mid");
  EXPECT_EQ(FileName(), "Filename: /home/u/a.wav");
  // The device is closed before a file is opened, even when nothing was open. The doubled space is
  // where a device type would stand.
  EXPECT_EQ(Device().commands, (std::vector<std::string>{"Close", "Open  /home/u/a.wav"}));
  // The command gave no type; this one comes from the medium registered under the path.
  EXPECT_EQ(Media().MMMediaControl->DeviceType(), "WaveAudio");
  EXPECT_EQ(form->FrontToolbar(), kMediaToolbar);
  // Close Media keeps the name on show.
  form->MenuCommand(entry::kCloseMedia);
  EXPECT_FALSE(Media().MMMediaControl->IsOpen());
  EXPECT_EQ(FileName(), "Filename: /home/u/a.wav");
}

TEST_F(MediaToolbarTest, CancellingTheDialogLeavesTheDeviceClosed) {
  WinIni("[mci extensions]\nwav=waveaudio\n");
  sim.multimedia().media["/a.wav"] = {.deviceType = "WaveAudio", .trackLengths = {3000}};
  Start();
  OpenMedia("/a.wav");
  // The second dialog is cancelled with a file already open: that file must be closed and its name
  // cleared, with no new Open after the Close.
  OpenMedia(std::nullopt);
  EXPECT_EQ(sim.ui().fileDialogs.back().filter, "waveaudio (*.wav)|*.wav");
  EXPECT_FALSE(Media().MMMediaControl->IsOpen());
  EXPECT_EQ(FileName(), "Filename:");
  EXPECT_EQ(Device().commands.back(), "Close");
  EXPECT_EQ(sim.ui().messages.size(), 0u);
}

TEST_F(MediaToolbarTest, WithoutFileTypesOpenMediaStopsBeforeTheDevice) {
  // One Win.ini lacks the section and the other has it empty; both must end the same way.
  for (const char* winIni : {"[windows]\nload=\n", "[mci extensions]\n"}) {
    SCOPED_TRACE(winIni);
    WinIni(winIni);
    Start();
    form->MenuCommand(entry::kOpenMedia);
    EXPECT_EQ(sim.ui().fileDialogs.size(), 0u);
    // Not even a Close is sent, although the toolbar has already come to the front.
    EXPECT_EQ(Device().commands, std::vector<std::string>{});
    EXPECT_EQ(form->FrontToolbar(), kMediaToolbar);
    form.reset();
  }
}

TEST_F(MediaToolbarTest, AFileThatCannotBeOpenedEndsTheCommandSilently) {
  WinIni("[mci extensions]\nwav=waveaudio\n");
  sim.multimedia().media["/bad.wav"] = {.deviceType = "WaveAudio",
                                        .trackLengths = {},
                                        .start = 0,
                                        .capabilities = {},
                                        .openError = MciError::UnsupportedFile};
  Start();
  OpenMedia("/bad.wav");
  EXPECT_FALSE(Media().MMMediaControl->IsOpen());
  // The name is shown although opening failed, so the panel alone does not tell whether a file is
  // open.
  EXPECT_EQ(FileName(), "Filename: /bad.wav");
  EXPECT_EQ(sim.ui().messages.size(), 0u);
  EXPECT_FALSE(Media().MMMediaControl->ButtonAvailable(MMButton::Play));
}

TEST_F(MediaToolbarTest, PlayAfterTheEndStartsAgainAtTheBeginning) {
  WinIni("[mci extensions]\nwav=waveaudio\n");
  sim.multimedia().media["/a.wav"] = {.deviceType = "WaveAudio", .trackLengths = {3000}};
  Start();
  OpenMedia("/a.wav");
  Click(MMButton::Play);
  Click(MMButton::Pause);
  Click(MMButton::Play);  // carries on where it paused
  EXPECT_EQ(Device().commands.back(), "Play - -");
  // The play runs to its end at 3000 ms, and delivering the events lets the control learn of it.
  // That is what makes the next Play start from 0.
  Device().FinishPlay();
  Device().DeliverEvents();
  EXPECT_EQ(Device().Position(), 3000);
  Click(MMButton::Play);
  EXPECT_EQ(Device().commands.back(), "Play 0 -");
  EXPECT_EQ(Device().Mode(), MciMode::Playing);
  // Only the Play after the end starts at the beginning.
  Click(MMButton::Pause);
  Click(MMButton::Play);
  // The restart from 0 has been used up, so resuming after a pause gives no start position again.
  EXPECT_EQ(Device().commands.back(), "Play - -");
}

TEST_F(MediaToolbarTest, WithoutMultimediaDriversThePlayerIsDisabled) {
  WinIni("[mci extensions]\nwav=waveaudio\n");
  SystemIni("[boot]\n");
  Start();
  EXPECT_FALSE(Media().MMMediaControl->isEnabled());
  // Disabling the control leaves its tag in place.
  EXPECT_EQ(Media().MMMediaControl->property("tag").toString(), "Media Player Controls");
  form->PopupMenu(entry::kMedia);
  for (const char* name : {entry::kOpenMedia, entry::kCloseMedia}) {
    const auto& entries = sim.ui().poppedMenus.back().children;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [name](const sim::MenuEntry& e) { return e.name == name; });
    // Stops before an entry that was not found is dereferenced.
    ASSERT_NE(found, entries.end());
    EXPECT_FALSE(found->enabled);
  }
}

// On a first start the media sections come after the strip is up: what
// they allow is given back then, and the toolbar shown stays.
TEST_F(MediaToolbarTest, MediaSectionsThatComeAfterTheStartLiftTheirRestrictions) {
  struct Case {
    const char* name;
    std::string tolvaneIni;
    bool mediaAllowed;
  };
  // Once the sections arrive, the first case gets everything back. In the second, the user's own
  // switch must keep the media player off.
  const Case cases[] = {
      {"nothing switched off", "", true},
      {"the media player switched off", "[Restrictions]\nMediaEnable=False\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemIni("[boot]\nshell=wm\n");
    WinIni("[programs]\n");
    TolvaneIni("[Settings]\nToolbar=5\n" + c.tolvaneIni);
    // The callback from the round before would make the check for a new one pass at once.
    sim.system().mediaSectionsAdded = nullptr;
    Start();
    // Pops the menu up anew at each call, so the state read is the current one and not that of an
    // earlier popup.
    const auto openMediaEnabled = [this] {
      form->PopupMenu(entry::kMedia);
      for (const sim::MenuEntry& e : sim.ui().poppedMenus.back().children)
        if (e.name == entry::kOpenMedia) return e.enabled;
      ADD_FAILURE() << "no Open Media entry";
      return false;
    };
    // Media and CD are given separately because the second case allows one without the other.
    // Toolbar button and player must agree for both, and for media the menu entry too.
    const auto allowed = [&](bool media, bool cd) {
      EXPECT_EQ(form->Button.at(button::kMediaToolbar)->isEnabled(), media);
      EXPECT_EQ(Media().MMMediaControl->isEnabled(), media);
      EXPECT_EQ(openMediaEnabled(), media);
      EXPECT_EQ(form->Button.at(button::kCDToolbar)->isEnabled(), cd);
      EXPECT_EQ(form->cdToolbar->MMCDControl->isEnabled(), cd);
    };
    {
      SCOPED_TRACE("before the sections");
      allowed(false, false);
    }
    // Kept to show later that lifting the restrictions does not switch toolbars, not even to the
    // stored number 5.
    const int shown = form->CurrentToolbar;
    EXPECT_NE(shown, 5) << "the stored toolbar needs every toolbar allowed";
    EXPECT_FALSE(sim.system().mediaSectionsAdded) << "asked before the strip is up";
    // The callback is set once the event loop has run, so the test waits for it before it can
    // announce the sections.
    ASSERT_TRUE(desktop::WaitFor([&] { return bool(sim.system().mediaSectionsAdded); }));
    SystemIni("[boot]\nshell=wm\n[mci]\nCDAudio=cdda\nWaveAudio=wave\n");
    WinIni("[programs]\n[mci extensions]\nwav=WaveAudio\n");
    // Both ini files are written before this call, so that the strip finds the new sections when
    // it is told of them.
    sim.system().mediaSectionsAdded();
    {
      SCOPED_TRACE("after the sections");
      // The CD player comes back in both cases.
      allowed(c.mediaAllowed, true);
    }
    EXPECT_EQ(form->CurrentToolbar, shown);
    EXPECT_EQ(form->FrontToolbar(), shown);
    form.reset();
  }
}

}  // namespace
}  // namespace tolvane
