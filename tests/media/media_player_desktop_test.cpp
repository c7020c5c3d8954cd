// SPDX-License-Identifier: GPL-3.0-or-later
// The Media toolbar of the strip in this process on the real platform: files
// the test writes are chosen in the real open dialog, typed as a user types,
// and play through GStreamer to a fake sink that keeps real time. Skipped
// without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/real_platform.h"
#include "controls/ss_controls.h"
#include "desktop_tools.h"
#include "gst_media_files.h"
#include "gst_multimedia.h"
#include "mainwindow/command_names.h"
#include "mainwindow/sys_form.h"
#include "media/media_toolbar.h"

namespace tolvane {
namespace {

using desktop::HasDisplay;
using desktop::WaitFor;

const QString kDialogTitle = QStringLiteral("Open Media Type...");
constexpr int kMediaMilliseconds = 1000;

class MediaPlayerDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home_.Prepare());
    home_.UseInThisProcess(environment_);
    ASSERT_TRUE(media_.isValid());
    ASSERT_TRUE(
        home_.WriteFile("config/tolvane/desktop/System.ini",
                        "[mci]\nWaveAudio=wavparse\nSequencer=fluiddec\nAVIVideo=avidemux\n"));
    ASSERT_TRUE(home_.WriteFile("config/tolvane/desktop/Win.ini",
                                "[mci extensions]\nwav=WaveAudio\nmid=Sequencer\navi=AVIVideo\n"));
    ASSERT_TRUE(home_.WriteFile("config/tolvane/Tolvane.Ini", "[Settings]\nToolbar=5\n"));
    platform_ = std::make_unique<Platform>(MakeRealPlatform());
    // Audio to a fake sink in real time; video in a window of its own.
    GstMultimediaSystem::Options options;
    options.audioSink = "fakesink sync=true";
    platform_->multimedia = std::make_unique<GstMultimediaSystem>(std::move(options));
    form_ = std::make_unique<SysForm>(*platform_);
    ASSERT_TRUE(form_->StartUp());
    ASSERT_NE(form_->mediaToolbar, nullptr);
    QObject::connect(Control(), &MMControl::PlayCompleted,
                     [this](MciError error) { playEnds_.push_back(error); });
  }
  void TearDown() override {
    form_.reset();
    platform_.reset();
  }

  QString MediaFile(const QString& name, const std::string& bytes) {
    const QString path = media_.filePath(name);
    EXPECT_TRUE(media_files::WriteBytes(path.toStdString(), bytes));
    return path;
  }

  MMControl* Control() const { return form_->mediaToolbar->MMMediaControl; }
  std::string FileNameCaption() const {
    return form_->mediaToolbar->FileNamePanel->caption().toStdString();
  }

  // Runs "&Open Media..." and answers its dialog as a user would: the path
  // typed and Enter, or Escape without one. False when the dialog did not
  // come up or the keys could not be sent.
  bool ChooseInDialog(const std::optional<QString>& path) {
    bool answered = false;
    // Should the answer fail, the dialog is closed rather than left waiting.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    // Runs inside the dialog's own event loop; goes unrun with this scope
    // should no dialog come up.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      std::optional<QString> dialog;
      const bool shown = WaitFor([&] {
        return (dialog =
                    desktop::WindowOfPidTitled(QCoreApplication::applicationPid(), kDialogTitle))
            .has_value();
      });
      answered =
          shown && (path ? desktop::TypeText(*dialog, *path) && desktop::PressKey(*dialog, "Return")
                         : desktop::PressKey(*dialog, "Escape"));
      if (!answered) closer.start(100);
    });
    answer.start(0);
    form_->MenuCommand(entry::kOpenMedia);
    return answered && WaitFor([] {
             return !desktop::WindowOfPidTitled(QCoreApplication::applicationPid(), kDialogTitle);
           });
  }

  // Clicks Play on the screen, as the user does.
  bool ClickPlay() const {
    MMButtonWidget& play = Control()->ButtonWidget(MMButton::Play);
    const QPoint centre = play.mapToGlobal(play.rect().center());
    return desktop::ClickAt(centre.x(), centre.y());
  }

  // Plays the open file on from where it is to its end; false when it never
  // played, `whilePlaying` never held while it did, or it never reported its end.
  bool PlaysToTheEnd(const std::function<bool()>& whilePlaying) {
    const std::size_t endsBefore = playEnds_.size();
    if (!ClickPlay()) return false;
    // It plays in real time, so it is seen under way before the end.
    const bool underWay = WaitFor([&] {
      return Control()->Mode() == MciMode::Playing && Control()->Position() > 0 &&
             Control()->Position() < Control()->Length() && whilePlaying();
    });
    const bool ended = WaitFor([&] { return playEnds_.size() > endsBefore; });
    return underWay && ended && playEnds_.size() == endsBefore + 1;
  }

  desktop::TolvaneHome home_;
  desktop::ScopedEnvironment environment_;
  QTemporaryDir media_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<SysForm> form_;
  std::vector<MciError> playEnds_;
};

TEST_F(MediaPlayerDesktop, EachKindOfFileChosenInTheDialogPlaysToItsEndAndAgainFromTheStart) {
  const QString avi = media_.filePath("picture.avi");
  ASSERT_TRUE(media_files::WriteAvi(avi.toStdString(), kMediaMilliseconds * 25 / 1000));
  const struct {
    const char* name;
    QString path;
    const char* deviceType;
    bool video;
  } files[] = {
      {"wave", MediaFile("tone.wav", media_files::WaveBytes(kMediaMilliseconds)), "WaveAudio",
       false},
      {"midi", MediaFile("note.mid", media_files::MidiBytes(kMediaMilliseconds)), "Sequencer",
       false},
      {"avi", avi, "AVIVideo", true},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const auto windowsBefore = desktop::ManagedWindowTitles().size();
    ASSERT_TRUE(ChooseInDialog(file.path)) << "the dialog took the typed path";
    EXPECT_EQ(FileNameCaption(), "Filename: " + file.path.toStdString());
    ASSERT_TRUE(Control()->IsOpen());
    EXPECT_EQ(Control()->DeviceType(), file.deviceType);
    EXPECT_TRUE(Control()->ButtonAvailable(MMButton::Play));

    // A video plays in a window of its own.
    ASSERT_TRUE(PlaysToTheEnd(
        [&] { return !file.video || desktop::ManagedWindowTitles().size() > windowsBefore; }));
    EXPECT_EQ(playEnds_.back(), MciError::None);
    EXPECT_NE(Control()->Mode(), MciMode::Playing);

    // Play after the end starts at the beginning again and plays it all.
    const std::size_t endsBefore = playEnds_.size();
    ASSERT_TRUE(ClickPlay());
    ASSERT_TRUE(WaitFor([&] { return Control()->Mode() == MciMode::Playing; }));
    EXPECT_LT(Control()->Position(), Control()->Length() / 2);
    ASSERT_TRUE(WaitFor([&] { return playEnds_.size() > endsBefore; }));
    EXPECT_EQ(playEnds_.back(), MciError::None);

    form_->MenuCommand(entry::kCloseMedia);
    EXPECT_FALSE(Control()->IsOpen());
    EXPECT_EQ(FileNameCaption(), "Filename: " + file.path.toStdString())
        << "the name stays on show";
  }
}

TEST_F(MediaPlayerDesktop, CancellingTheDialogLeavesNothingOpen) {
  const QString wave = MediaFile("tone.wav", media_files::WaveBytes(kMediaMilliseconds));
  ASSERT_TRUE(ChooseInDialog(wave));
  ASSERT_TRUE(Control()->IsOpen());

  ASSERT_TRUE(ChooseInDialog(std::nullopt)) << "the dialog was cancelled";
  EXPECT_EQ(FileNameCaption(), "Filename:");
  EXPECT_FALSE(Control()->IsOpen());
  EXPECT_FALSE(Control()->ButtonAvailable(MMButton::Play));
}

}  // namespace
}  // namespace tolvane
