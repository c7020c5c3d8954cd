// SPDX-License-Identifier: GPL-3.0-or-later
// The media sections of the desktop directory's System.ini and Win.ini,
// filled after the start from what the probe finds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <utility>

#include "desktop_directory.h"
#include "profile_engine.h"

namespace tolvane {
namespace {

// Answers when the test says, as the helper process would.
class ScriptedProbe final : public MediaCatalogueProbe {
 public:
  // Only keeps the callback, so FillMissingMediaSections returns before there is an answer and a
  // test can act in between.
  void Start(std::function<void(MediaCatalogue)> done) override {
    ++starts;
    done_ = std::move(done);
  }
  void Answer() {
    ASSERT_TRUE(done_) << "not started";
    // The callback is taken out before it runs, so one start can be answered only once: a second
    // Answer fails the assertion above. It gets the catalogue as it stands now, not as it was at
    // the start.
    std::exchange(done_, nullptr)(catalogue);
  }
  // Public so that a test can replace it before the answer, and compare the written sections with
  // it afterwards.
  MediaCatalogue catalogue{{{"WaveAudio", "wavparse"}, {"Sequencer", "fluiddec"}},
                           {{"wav", "WaveAudio"}, {"mid", "Sequencer"}, {"rmi", "Sequencer"}}};
  int starts = 0;

 private:
  std::function<void(MediaCatalogue)> done_;
};

// Plays the start of the program on a temporary desktop directory: files present beforehand are
// written with Write, Start runs the two steps, and Section or Contents read the result back from
// disk.
class MediaSections : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.isValid());
    directory_ = temporary_.path().toStdString();
    facts_.boot = {{"shell", "Openbox"}};
    facts_.programs = {{"calc.exe", "/usr/bin/xcalc"}};
  }

  std::string File(const char* name) const { return directory_ + "/" + name; }

  // A file that cannot be opened reads as empty, so a missing file and an empty one look the same
  // here.
  QByteArray Contents(const char* name) const {
    QFile file(QString::fromStdString(File(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void Write(const char* name, const QByteArray& contents) {
    QFile file(QString::fromStdString(File(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
  }

  // The section's entries in file order.
  IniEntries Section(const char* file, const char* section) {
    // A new engine for each reading, so the entries come from the file as it is now and not from
    // an engine used earlier.
    ProfileEngine engine(directory_);
    std::string names;
    // Asked without a key, the engine fills names with the section's keys, separated by NUL
    // characters, and returns their length; the string is cut to that.
    names.resize(static_cast<std::size_t>(
        engine.GetPrivateProfileString(section, std::nullopt, "", names, 4096, File(file))));
    IniEntries entries;
    // For "wav", NUL, "mid", NUL the keys lie at 0 to 3 and 4 to 7, and the next start, 8, ends
    // the loop. If the last NUL is not counted, find gives npos, which min turns into the size.
    for (std::size_t start = 0; start < names.size();) {
      const std::size_t end = std::min(names.find('\0', start), names.size());
      const std::string key = names.substr(start, end - start);
      std::string value;
      engine.GetPrivateProfileString(section, key, "", value, 4096, File(file));
      entries.emplace_back(key, value);
      start = end + 1;
    }
    return entries;
  }

  // A start: the missing files without media, then the sections from the
  // probe, which answers at once unless told to wait.
  void Start(bool answer = true) {
    WriteMissingDesktopFiles(directory_, facts_);
    FillMissingMediaSections(directory_, media_, [this] { ++added_; });
    // When both sections exist the probe is never started, and answering it would fail the test.
    if (answer && media_.starts > 0) media_.Answer();
  }

  QTemporaryDir temporary_;
  std::string directory_;
  DesktopFacts facts_;
  ScriptedProbe media_;
  // Counts how often the callback for added sections ran, not how many sections were added: a
  // start that adds both gives 1.
  int added_ = 0;
};

TEST_F(MediaSections, AFirstStartWritesThemIntoTheNewFiles) {
  Start();
  EXPECT_EQ(media_.starts, 1);
  EXPECT_EQ(added_, 1);
  EXPECT_EQ(Section("System.ini", "mci"), media_.catalogue.devices);
  EXPECT_EQ(Section("Win.ini", "mci extensions"), media_.catalogue.extensions);
  EXPECT_EQ(Section("System.ini", "boot"), facts_.boot) << "the rest as before";
  EXPECT_EQ(Section("Win.ini", "programs"), facts_.programs);
}

TEST_F(MediaSections, AreAddedToFilesThatLackThemLeavingTheRestAsItWas) {
  const QByteArray system = "; mine\r\n[boot]\r\nshell=my-wm\r\n\r\n[drivers]\r\nwave=x\r\n";
  const QByteArray win = "[windows]\nload=\n[programs]\ncalc.exe=/opt/calc\n";
  Write("SYSTEM.INI", system);
  Write("win.ini", win);
  Start();
  EXPECT_EQ(media_.starts, 1);
  EXPECT_EQ(added_, 1);
  // The old text must survive byte for byte at the front, with its comment and its CRLF line ends,
  // so new sections may only follow it.
  EXPECT_TRUE(Contents("SYSTEM.INI").startsWith(system)) << Contents("SYSTEM.INI").toStdString();
  EXPECT_TRUE(Contents("win.ini").startsWith(win)) << Contents("win.ini").toStdString();
  EXPECT_EQ(Section("SYSTEM.INI", "mci"), media_.catalogue.devices);
  EXPECT_EQ(Section("win.ini", "mci extensions"), media_.catalogue.extensions);
  // The existing files are found despite the different case of their names; otherwise a System.ini
  // or Win.ini would stand beside them.
  EXPECT_EQ(QDir(temporary_.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"SYSTEM.INI", "win.ini"}));
}

TEST_F(MediaSections, FilesThatHaveThemAreLeftAloneAndTheMediaNotAsked) {
  // The section names differ in case from the ones that are looked for and still count as present.
  const QByteArray system = "[boot]\nshell=x\n[MCI]\nWaveAudio=mine\n";
  const QByteArray win = "[Mci Extensions]\nwav=WaveAudio\n";
  Write("System.ini", system);
  Write("Win.ini", win);
  Start();
  EXPECT_EQ(media_.starts, 0);
  EXPECT_EQ(added_, 0);
  EXPECT_EQ(Contents("System.ini"), system);
  EXPECT_EQ(Contents("Win.ini"), win);
}

TEST_F(MediaSections, OnlyTheMissingOneIsAdded) {
  const QByteArray system = "[mci]\nCDAudio=cdiocddasrc /home/me/disc.cue\n";
  Write("System.ini", system);
  Write("Win.ini", "[programs]\n");
  Start();
  EXPECT_EQ(media_.starts, 1);
  EXPECT_EQ(added_, 1);
  EXPECT_EQ(Contents("System.ini"), system) << "the user's devices stay";
  EXPECT_EQ(Section("Win.ini", "mci extensions"), media_.catalogue.extensions);
}

TEST_F(MediaSections, NothingPlayableWritesNoSection) {
  // The probe is still asked and answers, but with no devices and no extensions.
  media_.catalogue = {};
  Start();
  EXPECT_EQ(added_, 0) << "nothing was added";
  ProfileEngine engine(directory_);
  for (const char* file : {"System.ini", "Win.ini"}) {
    for (const auto& section : engine.SectionNames(File(file))) {
      EXPECT_NE(section, "mci") << file;
      EXPECT_NE(section, "mci extensions") << file;
    }
  }
  EXPECT_FALSE(Contents("System.ini").isEmpty()) << "the file itself is written";
}

// The strip goes on while the catalogue is gathered: the user may write a
// section meanwhile, and it stays as the user wrote it.
TEST_F(MediaSections, ASectionWrittenWhileTheCatalogueIsGatheredIsKept) {
  Start(false);
  ASSERT_EQ(media_.starts, 1);
  EXPECT_EQ(Section("System.ini", "mci"), IniEntries{}) << "nothing before the answer";
  ProfileEngine engine(directory_);
  ASSERT_NE(engine.WritePrivateProfileString("mci", "CDAudio", "cdda", File("System.ini")), 0);
  // Taken after the user's entry is written and before the answer, so the comparison below shows
  // that the answer leaves this file untouched.
  const QByteArray system = Contents("System.ini");
  media_.Answer();
  // Win.ini still lacked its section, so something was added even though System.ini was left
  // alone.
  EXPECT_EQ(added_, 1);
  EXPECT_EQ(Contents("System.ini"), system);
  EXPECT_EQ(Section("Win.ini", "mci extensions"), media_.catalogue.extensions);
}

}  // namespace
}  // namespace tolvane
