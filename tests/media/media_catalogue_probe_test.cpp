// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue read by a helper process while the strip goes on.
#include "app/media_catalogue_probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "desktop_tools.h"
#include "gst_media_catalogue.h"

namespace tolvane {

// Found by the assertions through the catalogue's own namespace.
bool operator==(const MediaCatalogue& a, const MediaCatalogue& b) {
  // Order counts here: both lists are compared element by element, so two catalogues with the same
  // entries in another sequence are unequal.
  return a.devices == b.devices && a.extensions == b.extensions;
}
// Lets a failed EXPECT_EQ show both catalogues as readable text; the leading newline starts each
// on a line of its own.
void PrintTo(const MediaCatalogue& catalogue, std::ostream* out) {
  *out << "\n" << MediaCatalogueLines(catalogue);
}

namespace {

using desktop::WaitFor;

// Whether the process is gone, reaped too: kill(2) finds no such process.
bool IsGone(qint64 pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

class MediaCatalogueProbeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(directory_.isValid()); }

  std::string Path(const char* name) const { return directory_.filePath(name).toStdString(); }

  // A helper of the test's own: a shell script, executable unless told.
  std::string Helper(const char* name, const QByteArray& script, bool executable = true) {
    // Script, pid file and data all live in the temporary directory, which is removed with the
    // fixture.
    const std::string path = Path(name);
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    // Closing flushes the script and gives up the write handle; Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    if (executable) chmod(path.c_str(), 0755);
    return path;
  }

  // The helper writes its pid here before it goes on.
  QByteArray WritesItsPid() const {
    // $$ is the shell's own pid. A following exec keeps that pid, so the number still names the
    // process that hangs once sleep has replaced the shell.
    return "echo $$ > '" + directory_.filePath("pid").toUtf8() + "'\n";
  }
  // Gives nothing while the file is missing or still empty, since the shell creates it before echo
  // fills it; callers can therefore poll this until a number is there.
  std::optional<qint64> HelperPid() const {
    QFile file(directory_.filePath("pid"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional(pid) : std::nullopt;
  }

  QTemporaryDir directory_;
};

// Each answer comes once, and through the event loop.
struct Answers {
  std::vector<MediaCatalogue> received;
  // The callback keeps a pointer to this object, so an Answers must outlive its probe; the tests
  // declare it first for that reason.
  std::function<void(MediaCatalogue)> Recorder() {
    return [this](MediaCatalogue catalogue) { received.push_back(std::move(catalogue)); };
  }
};

const MediaCatalogue kSomeCatalogue{{{"WaveAudio", "wavparse"}}, {{"wav", "WaveAudio"}}};

TEST_F(MediaCatalogueProbeTest, AHelperThatFailsGivesAnEmptyCatalogue) {
  const QByteArray goodLines = QByteArray::fromStdString(MediaCatalogueLines(kSomeCatalogue));
  struct Case {
    const char* what;
    std::vector<std::string> candidates;
  };
  // The two helpers that print good lines before failing show that output from a failed process is
  // thrown away whole. The flooding helper writes 100000 well-formed lines of 23 bytes, about 2.3
  // MB, so the amount is what gets it refused.
  const std::vector<Case> cases = {
      {"missing", {Path("none/helper"), Path("gone/helper")}},
      {"not executable", {Helper("plain", "echo 'mci\tWaveAudio\twavparse'\n", false)}},
      {"exit status 3", {Helper("fails", "printf '" + goodLines + "'\nexit 3\n")}},
      {"crashes", {Helper("crashes", "printf '" + goodLines + "'\nkill -SEGV $$\n")}},
      {"more output than a catalogue",
       {Helper("floods", "yes 'mci\tWaveAudio\twavparse' | head -n 100000\n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answers answers;
    ProcessMediaCatalogueProbe probe(c.candidates);
    probe.Start(answers.Recorder());
    // Nothing has run the event loop since Start, so an answer here would mean the callback was
    // called from inside Start.
    EXPECT_TRUE(answers.received.empty()) << "answered before the event loop";
    ASSERT_TRUE(WaitFor([&] { return !answers.received.empty(); }));
    EXPECT_EQ(answers.received.front(), MediaCatalogue{});
    // One more round of events gives a second answer the chance to show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.received.size(), 1u);
  }
}

TEST_F(MediaCatalogueProbeTest, OnlyProperLinesCount) {
  const QByteArray lines =
      "mci\tWaveAudio\twavparse\n"
      "mci\tSequencer\n"                 // two fields
      "mci\tAVIVideo\tavidemux\tmore\n"  // four
      "mci\t\tplaybin\n"                 // no key
      "mci\tMPEGVideo\t\n"               // no value
      "boot\tshell\tx\n"                 // not a media section
      "MCI\tCDAudio\tcdda\n"
      "mci\tk=ey\tv\n"
      "mci\t[key]\tv\n"
      "mci\t;key\tv\n"
      "mci\tkey\tv\r\n"  // a control character
      "not a catalogue at all\n"
      "\n"
      "mci extensions\twav\tWaveAudio\n"
      "mci extensions\tmid\tSequencer";  // the last line without its end
  // The lines go through a file and cat, so that tabs, the carriage return and the missing last
  // newline arrive unchanged by shell quoting.
  QFile data(directory_.filePath("lines"));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  data.write(lines);
  data.close();
  Answers answers;
  ProcessMediaCatalogueProbe probe(
      {Helper("mixed", "exec cat '" + directory_.filePath("lines").toUtf8() + "'\n")});
  probe.Start(answers.Recorder());
  ASSERT_TRUE(WaitFor([&] { return !answers.received.empty(); }));
  EXPECT_EQ(
      answers.received.front(),
      (MediaCatalogue{{{"WaveAudio", "wavparse"}}, {{"wav", "WaveAudio"}, {"mid", "Sequencer"}}}));
}

TEST_F(MediaCatalogueProbeTest, AHelperPastTheDeadlineIsKilled) {
  Answers answers;
  ProcessMediaCatalogueProbe probe({Helper("hangs", WritesItsPid() + "exec sleep 60\n")},
                                   std::chrono::seconds(2));
  probe.Start(answers.Recorder());
  ASSERT_TRUE(WaitFor([&] { return !answers.received.empty(); }));
  EXPECT_EQ(answers.received.front(), MediaCatalogue{});
  // An empty catalogue would also come from a helper that failed to start; the pid shows that this
  // one ran and was hanging.
  const std::optional<qint64> pid = HelperPid();
  ASSERT_TRUE(pid) << "the helper did not start";
  EXPECT_TRUE(IsGone(*pid));
}

TEST_F(MediaCatalogueProbeTest, DestroyingTheProbeEndsTheHelperAndAnswersNothing) {
  Answers answers;
  auto probe = std::make_unique<ProcessMediaCatalogueProbe>(
      std::vector<std::string>{Helper("hangs", WritesItsPid() + "exec sleep 60\n")});
  probe->Start(answers.Recorder());
  // The probe must be destroyed while its helper is running, so the test waits for the pid first.
  ASSERT_TRUE(WaitFor([&] { return HelperPid().has_value(); }));
  const qint64 pid = *HelperPid();
  EXPECT_FALSE(IsGone(pid));
  // The process has to be gone when the destructor returns: the next check follows without a turn
  // of the event loop.
  probe.reset();
  EXPECT_TRUE(IsGone(pid));
  QCoreApplication::processEvents();
  EXPECT_TRUE(answers.received.empty());
}

TEST_F(MediaCatalogueProbeTest, TheHelperFindsWhatTheFrameworkFindsInProcess) {
  Answers answers;
  // The first candidate does not exist, so the answer has to come from the second.
  ProcessMediaCatalogueProbe probe({Path("none/helper"), TOLVANE_MEDIA_CATALOGUE_HELPER});
  probe.Start(answers.Recorder());
  ASSERT_TRUE(WaitFor([&] { return !answers.received.empty(); }, 60000));
  const MediaCatalogue found = answers.received.front();
  // Two empty catalogues would compare equal and prove nothing.
  EXPECT_FALSE(found.devices.empty());
  EXPECT_EQ(found, GstMediaCatalogue().ReadMediaCatalogue());
}

}  // namespace
}  // namespace tolvane
