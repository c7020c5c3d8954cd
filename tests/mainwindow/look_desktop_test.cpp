// SPDX-License-Identifier: GPL-3.0-or-later
// How the strip and its dialogs look on real X displays: the strip's captions
// at the resolutions of common screens, each on a display of its own, and a
// dialog of the whole program framed by the window manager and answering the
// keyboard. Screenshots are kept in the build's test-artefacts directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/real_platform.h"
#include "desktop_tools.h"
#include "mainwindow/sys_form.h"

namespace tolvane {
namespace {

using desktop::EndProcess;
using desktop::RunTool;
using desktop::WaitFor;

constexpr const char* kStripProbe = "--strip-probe";
const QString kArtefacts = QStringLiteral(TOLVANE_TEST_ARTEFACTS);

// The widest captions of the strip.
constexpr const char* kWideAlarms = "[Alarms]\nAlarm1=7:30 pm\nAlarm2=23:59:59\n";

// --- the probe: the strip in a process of its own, on the display it is given ---

QImage OnScreen(const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// How many pixels wide the ink of `area` is: from its first column that
// holds anything but the face colour to its last.
int InkWidth(const QImage& image, const QRect& area) {
  int first = -1;
  int last = -1;
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if ((image.pixel(x, y) & 0xFFFFFF) != (colours::Face.rgb() & 0xFFFFFF)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// The ink width of a caption drawn whole, with room to spare.
int WholeInkWidth(const SSPanel& panel, const QString& text) {
  const QFontMetrics metrics(panel.font());
  QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 4, QImage::Format_RGB32);
  image.fill(colours::Face);
  QPainter painter(&image);
  painter.setFont(panel.font());
  painter.setPen(colours::Text);
  painter.drawText(image.rect(), Qt::AlignCenter, text);
  painter.end();
  return InkWidth(image, image.rect());
}

// Starts the strip and reports, for the System, Time and Info toolbars in
// turn, each caption's width and room, and how wide its ink is on the screen
// and when drawn whole:
//   twips <per pixel x> <per pixel y>
//   caption <panel> <caption> <width> <room> <ink on the screen> <ink whole>
//   icon <picture width> <height> <place width> <height>
// and keeps a screenshot of the three toolbars at `screenshot`.
int RunStripProbe(const QString& screenshot) {
  Platform platform = MakeRealPlatform();
  SysForm form(platform);
  if (!form.StartUp()) return 2;
  const ScreenMetrics metrics = platform.system->GetScreenMetrics();
  std::printf("twips %d %d\n", metrics.twipsPerPixelX, metrics.twipsPerPixelY);
  // One showing of the changing captions, held still to be compared.
  form.ResourceTick();
  form.UpdateTimeDisplay();
  form.systemToolbar->GetFreeSystemResourcesTimer.stop();
  form.DateTime.stop();
  if (!WaitFor([&] { return form.windowHandle()->isExposed(); })) return 3;

  std::vector<QImage> shots;
  for (const int toolbar : {kSystemToolbar, kTimeToolbar, kInfoToolbar}) {
    form.CurrentToolbar = static_cast<std::int16_t>(toolbar);
    form.ShowToolbar();
    form.repaint();
    QImage shown;
    if (!WaitFor([&] {
          shown = OnScreen(form);
          return shown == form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }))
      return 4;
    shots.push_back(shown);
    for (const SSPanel* panel : form.Container(toolbar).findChildren<SSPanel*>()) {
      if (panel->caption().isEmpty()) continue;
      // Where a later neighbour overlaps the panel, its caption is hidden.
      const QRect room = panel->CaptionRect();
      const QRect seen = room.intersected(panel->visibleRegion().boundingRect());
      const QRect onStrip(panel->mapTo(&form, seen.topLeft()), seen.size());
      const QString text = QString(panel->caption()).remove('&');
      std::printf("caption\t%s\t%s\t%d\t%d\t%d\t%d\n", qPrintable(panel->objectName()),
                  qPrintable(text), QFontMetrics(panel->font()).horizontalAdvance(text),
                  room.width(), InkWidth(shown, onStrip), WholeInkWidth(*panel, text));
    }
  }
  const QLabel& icon = *form.infoToolbar->TolvaneIcon;
  std::printf("icon %d %d %d %d\n", icon.pixmap().width(), icon.pixmap().height(), icon.width(),
              icon.height());

  QImage sheet(form.width(), form.height() * static_cast<int>(shots.size()), QImage::Format_RGB32);
  QPainter painter(&sheet);
  for (std::size_t i = 0; i < shots.size(); ++i)
    painter.drawImage(0, form.height() * static_cast<int>(i), shots[i]);
  painter.end();
  return sheet.save(screenshot) ? 0 : 5;
}

// --- the strip at each resolution ---

struct Caption {
  QString panel, text;
  int width = 0, room = 0, inkShown = 0, inkWhole = 0;
};

struct ProbeReport {
  int twipsPerPixelX = 0, twipsPerPixelY = 0;
  std::vector<Caption> captions;
  QSize icon, iconPlace;
};

ProbeReport ParseProbe(const QString& output) {
  ProbeReport report;
  for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
    const QStringList words = line.split(line.startsWith("caption") ? '\t' : ' ');
    if (words[0] == "twips" && words.size() == 3) {
      report.twipsPerPixelX = words[1].toInt();
      report.twipsPerPixelY = words[2].toInt();
    } else if (words[0] == "caption" && words.size() == 7) {
      report.captions.push_back({words[1], words[2], words[3].toInt(), words[4].toInt(),
                                 words[5].toInt(), words[6].toInt()});
    } else if (words[0] == "icon" && words.size() == 5) {
      report.icon = QSize(words[1].toInt(), words[2].toInt());
      report.iconPlace = QSize(words[3].toInt(), words[4].toInt());
    }
  }
  return report;
}

// An X server of its own at one resolution, with no window manager.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(int dpi) {
    server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-dpi", QString::number(dpi),
                           "-screen", "0", "1600x900x24"});
    if (server_.waitForStarted() && WaitFor([&] { return server_.canReadLine(); }))
      name_ = ':' + QString::fromLatin1(server_.readLine().trimmed());
  }
  ~PrivateDisplay() {
    server_.kill();
    server_.waitForFinished();
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Empty when the server did not start.
  const QString& name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

TEST(StripLook, CaptionsFitTheirPanelsAtEveryResolution) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb";
  QDir().mkpath(kArtefacts);
  const struct {
    int dpi;
    int twipsPerPixel;
  } screens[] = {{72, 20}, {96, 15}, {120, 12}, {144, 10}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.dpi) + " DPI");
    const PrivateDisplay display(screen.dpi);
    ASSERT_FALSE(display.name().isEmpty());
    desktop::TolvaneHome home;
    ASSERT_TRUE(home.Prepare());
    QFile ini(home.Path() + "/config/tolvane/Tolvane.Ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(kWideAlarms);
    ini.close();

    const QString screenshot = kArtefacts + QStringLiteral("/strip-%1dpi.png").arg(screen.dpi);
    QProcess probe;
    QProcessEnvironment environment = home.Environment();
    environment.insert("DISPLAY", display.name());
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(), {kStripProbe, screenshot});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0);
    const ProbeReport report = ParseProbe(QString::fromUtf8(probe.readAllStandardOutput()));

    // The resolution came through from the display.
    EXPECT_EQ(report.twipsPerPixelX, screen.twipsPerPixel);
    EXPECT_EQ(report.twipsPerPixelY, screen.twipsPerPixel);
    EXPECT_EQ(report.captions.size(), 13u);
    for (const Caption& caption : report.captions) {
      SCOPED_TRACE((caption.panel + " \"" + caption.text + '"').toStdString());
      EXPECT_LE(caption.width, caption.room);
      // On the screen as wide as whole: nothing cut off. (A pixel either way
      // is where the glyphs fall on the pixel grid.)
      EXPECT_GT(caption.inkWhole, 0);
      EXPECT_GE(caption.inkShown, caption.inkWhole - 1);
    }
    const int side = std::min(report.iconPlace.width(), report.iconPlace.height());
    EXPECT_EQ(report.icon, QSize(side, side)) << "the icon is cut or stretched";
    EXPECT_TRUE(QFile::exists(screenshot));
  }
}

// --- a dialog of the whole program under the window manager ---

// The numbers of a property as xprop shows them, in any base it writes.
std::vector<unsigned> Numbers(std::uint32_t window, const QString& property) {
  const QString text = desktop::Xprop(window, property);
  const auto equals = text.indexOf('=');
  if (equals < 0) return {};
  std::vector<unsigned> numbers;
  for (const QString& number : text.mid(equals + 1).split(',', Qt::SkipEmptyParts))
    numbers.push_back(number.trimmed().toUInt(nullptr, 0));
  return numbers;
}

class DialogLook : public testing::Test {
 protected:
  desktop::TolvaneHome home;
  QProcess tolvane;

  void SetUp() override {
    if (!desktop::HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(home.Prepare());
    tolvane.setProcessEnvironment(home.Environment());
    tolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    ASSERT_TRUE(tolvane.waitForStarted());
  }
  void TearDown() override { EndProcess(tolvane, 5000); }

  std::optional<desktop::Geometry> WaitForStrip() {
    std::optional<desktop::Geometry> strip;
    WaitFor([&] {
      const auto window = desktop::StripWindowOf(tolvane.processId());
      strip = window ? desktop::WindowGeometry(*window) : std::nullopt;
      return strip.has_value();
    });
    return strip;
  }
};

// The Info toolbar's "Caption Time Setup..." button opens a dialog framed as
// a dialog: no resizing or maximising, nor minimising asked for (openbox
// offers to minimise every dialog all the same). Enter presses its OK and
// Escape closes it.
TEST_F(DialogLook, CaptionTimeDialogIsADialogThatAnswersTheKeyboard) {
  const auto strip = WaitForStrip();
  ASSERT_TRUE(strip);
  // At 15 twips per pixel the Info toolbar stands (width - 8625) / 2 twips in
  // and 2 pixels down, and Button(44) 2760 twips into it, 2 pixels down, 21
  // pixels square.
  const int left = (strip->width * 15 - 8625) / 2;
  const QPoint button((left + 2760 + 7) / 15 + 10, strip->y + 2 + 2 + 10);
  QDir().mkpath(kArtefacts);
  for (const char* key : {"Return", "Escape"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(desktop::ClickAt(button.x(), button.y()));
    std::optional<std::uint32_t> dialog;
    ASSERT_TRUE(WaitFor([&] {
      dialog = desktop::ManagedWindowTitled("Caption Time");
      return dialog.has_value();
    }));
    ASSERT_TRUE(
        WaitFor([&] { return !desktop::Atoms(*dialog, "_NET_WM_ALLOWED_ACTIONS").empty(); }));
    const std::vector<QString> types = desktop::Atoms(*dialog, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(types.empty() ? QString() : types.front(), "_NET_WM_WINDOW_TYPE_DIALOG");
    const std::vector<QString> actions = desktop::Atoms(*dialog, "_NET_WM_ALLOWED_ACTIONS");
    auto allowed = [&actions](const char* action) {
      return std::find(actions.begin(), actions.end(), QString::fromLatin1(action)) !=
             actions.end();
    };
    EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE"));
    EXPECT_TRUE(allowed("_NET_WM_ACTION_MOVE"));
    for (const char* action :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
      EXPECT_FALSE(allowed(action)) << action;
    // What the dialog asks of the window manager (flags, functions, decorations).
    const std::vector<unsigned> motif = Numbers(*dialog, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    constexpr unsigned kAll = 0x1, kMinimise = 0x8, kMaximise = 0x10;
    constexpr unsigned kMinimiseButton = 0x20, kMaximiseButton = 0x40;
    EXPECT_EQ(motif[0] & 0x3, 0x3u);
    EXPECT_EQ(motif[1] & (kAll | kMinimise | kMaximise), 0u);
    EXPECT_EQ(motif[2] & (kAll | kMinimiseButton | kMaximiseButton), 0u);
    if (std::string_view(key) == "Return") {
      // The dialog in its frame: left, right, top and bottom extents.
      const auto client = desktop::WindowGeometry(desktop::HexWindowId(*dialog));
      const std::vector<unsigned> frame = Numbers(*dialog, "_NET_FRAME_EXTENTS");
      ASSERT_TRUE(client);
      ASSERT_EQ(frame.size(), 4u);
      const QRect framed(client->x - static_cast<int>(frame[0]),
                         client->y - static_cast<int>(frame[2]),
                         client->width + static_cast<int>(frame[0] + frame[1]),
                         client->height + static_cast<int>(frame[2] + frame[3]));
      EXPECT_TRUE(QGuiApplication::primaryScreen()
                      ->grabWindow(0, framed.x(), framed.y(), framed.width(), framed.height())
                      .save(kArtefacts + "/caption-time-dialog.png"));
    }

    RunTool("xdotool", {"windowactivate", "--sync", desktop::HexWindowId(*dialog)});
    RunTool("xdotool", {"key", key});
    EXPECT_TRUE(WaitFor([] { return !desktop::ManagedWindowTitled("Caption Time"); }))
        << key << " left the dialog open";
  }
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  // Geometry is in twips scaled by the platform, as in the program.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (argc == 3 && std::string_view(argv[1]) == tolvane::kStripProbe) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return tolvane::RunStripProbe(QString::fromLocal8Bit(argv[2]));
  }
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<QCoreApplication> application;
  if (tolvane::desktop::HasDisplay()) {
    application = std::make_unique<QApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
