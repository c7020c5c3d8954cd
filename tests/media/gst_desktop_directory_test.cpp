// SPDX-License-Identifier: GPL-3.0-or-later
// The media sections of the desktop directory's System.ini and Win.ini.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "desktop_directory.h"
#include "profile_engine.h"

namespace tolvane {
namespace {

class CountingCatalogue final : public MediaCatalogueSource {
 public:
  MediaCatalogue ReadMediaCatalogue() override {
    ++reads;
    return catalogue;
  }
  MediaCatalogue catalogue{{{"WaveAudio", "wavparse"}, {"Sequencer", "fluiddec"}},
                           {{"wav", "WaveAudio"}, {"mid", "Sequencer"}, {"rmi", "Sequencer"}}};
  int reads = 0;
};

class MediaSections : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.isValid());
    directory_ = temporary_.path().toStdString();
    facts_.boot = {{"shell", "Openbox"}};
    facts_.programs = {{"calc.exe", "/usr/bin/xcalc"}};
  }

  std::string File(const char* name) const { return directory_ + "/" + name; }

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
    ProfileEngine engine(directory_);
    std::string names;
    names.resize(static_cast<std::size_t>(
        engine.GetPrivateProfileString(section, std::nullopt, "", names, 4096, File(file))));
    IniEntries entries;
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

  QTemporaryDir temporary_;
  std::string directory_;
  DesktopFacts facts_;
  CountingCatalogue media_;
};

TEST_F(MediaSections, AFirstStartWritesThemIntoTheNewFiles) {
  PrepareDesktopDirectory(directory_, facts_, &media_);
  EXPECT_EQ(media_.reads, 1);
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
  PrepareDesktopDirectory(directory_, facts_, &media_);
  EXPECT_EQ(media_.reads, 1);
  EXPECT_TRUE(Contents("SYSTEM.INI").startsWith(system)) << Contents("SYSTEM.INI").toStdString();
  EXPECT_TRUE(Contents("win.ini").startsWith(win)) << Contents("win.ini").toStdString();
  EXPECT_EQ(Section("SYSTEM.INI", "mci"), media_.catalogue.devices);
  EXPECT_EQ(Section("win.ini", "mci extensions"), media_.catalogue.extensions);
  EXPECT_EQ(QDir(temporary_.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"SYSTEM.INI", "win.ini"}));
}

TEST_F(MediaSections, FilesThatHaveThemAreLeftAloneAndTheMediaNotAsked) {
  const QByteArray system = "[boot]\nshell=x\n[MCI]\nWaveAudio=mine\n";
  const QByteArray win = "[Mci Extensions]\nwav=WaveAudio\n";
  Write("System.ini", system);
  Write("Win.ini", win);
  PrepareDesktopDirectory(directory_, facts_, &media_);
  EXPECT_EQ(media_.reads, 0);
  EXPECT_EQ(Contents("System.ini"), system);
  EXPECT_EQ(Contents("Win.ini"), win);
}

TEST_F(MediaSections, OnlyTheMissingOneIsAdded) {
  const QByteArray system = "[mci]\nCDAudio=cdiocddasrc /home/me/disc.cue\n";
  Write("System.ini", system);
  Write("Win.ini", "[programs]\n");
  PrepareDesktopDirectory(directory_, facts_, &media_);
  EXPECT_EQ(media_.reads, 1);
  EXPECT_EQ(Contents("System.ini"), system) << "the user's devices stay";
  EXPECT_EQ(Section("Win.ini", "mci extensions"), media_.catalogue.extensions);
}

TEST_F(MediaSections, NothingPlayableWritesNoSection) {
  media_.catalogue = {};
  PrepareDesktopDirectory(directory_, facts_, &media_);
  ProfileEngine engine(directory_);
  for (const char* file : {"System.ini", "Win.ini"}) {
    for (const auto& section : engine.SectionNames(File(file))) {
      EXPECT_NE(section, "mci") << file;
      EXPECT_NE(section, "mci extensions") << file;
    }
  }
  EXPECT_FALSE(Contents("System.ini").isEmpty()) << "the file itself is written";
}

}  // namespace
}  // namespace tolvane
