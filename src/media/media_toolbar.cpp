// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/media_toolbar.h"

#include <QStringList>

#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/command_names.h"

namespace tolvane {
namespace {

// Builds the media-file toolbar and opens and closes files in its player control. OpenMedia reads
// the known file types from an ini section, MediaFilter turns them into the dialog's filter, and
// the chosen name goes to the caption and then to the control. The control is closed before a new
// file is asked for and opened only once a name is set. Sizes are in twips, and the sections are
// 30 apart: 4770 + 30 = 4800, and 4800 + 3420 + 30 = 8250.
constexpr int kFileNameWidth = 4770;
constexpr int kControlLeft = 4800;
constexpr int kControlWidth = 3420;

}  // namespace

// Key "wav" with value "Sound" becomes "Sound (*.wav)|*.wav". Entries are joined with the same
// bar, so descriptions and patterns alternate. The two lists run in parallel: values must hold an
// entry for each key.
QString MediaFilter(const SectionTable& fileTypes) {
  QStringList items;
  for (std::size_t i = 0; i < fileTypes.keys.size(); ++i) {
    const QString extension = QString::fromStdString(fileTypes.keys[i]);
    items << QString::fromStdString(fileTypes.values[i]) + " (*." + extension + ")|*." + extension;
  }
  return items.join('|');
}

MediaToolbar::MediaToolbar(QWidget& container, StripHost& host, IniFile& ini,
                           std::unique_ptr<MultimediaDevice> device)
    : QObject(&container), host_(host), ini_(ini) {
  const Twips& twips = host.twips();
  FileNamePanel = &host.AddSection(container, 25, 0, kFileNameWidth);
  FileNamePanel->SetCaption(QStringLiteral("Filename:"));
  FileNamePanel->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FileNamePanel->setProperty("tag", QStringLiteral("Filename of currently loaded Media file."));

  SSPanel& controlPanel = host.AddSection(container, 24, kControlLeft, kControlWidth);
  MMMediaControl = new MMControl(std::move(device), &controlPanel);
  MMMediaControl->setObjectName(QStringLiteral("MMMediaControl"));
  MMMediaControl->setProperty("tag", QStringLiteral("Media Player Controls"));
  // A file has nothing to record and no tray to open.
  for (const MMButton hidden : {MMButton::Record, MMButton::Eject})
    MMMediaControl->SetButtonVisible(hidden, false);
  twips.Place(*MMMediaControl, strip::kCellMargin, strip::kCellMargin,
              kControlWidth - 2 * strip::kCellMargin, strip::kButtonSize);
  // The next Play starts at the beginning again.
  connect(MMMediaControl, &MMControl::PlayCompleted, this, [this] { MMMediaControl->SetFrom(0); });

  SSPanel& media = host.AddSection(container, 4, 8250, strip::kCellSize);
  host.AddButton(media, button::kOpenMedia, 30, "Open/Close Media...");
}

void MediaToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  if (!restrictions.MediaEnable) MMMediaControl->setEnabled(false);
}

void MediaToolbar::LiftRestrictions(const Restrictions& restrictions) {
  if (restrictions.MediaEnable) MMMediaControl->setEnabled(true);
}

void MediaToolbar::OpenMedia() {
  // The section and file are named just before the read, which takes neither as an argument.
  ini_.IniRegister("mci extensions", "win.ini");
  SectionTable fileTypes;
  // Leaving here, before Close, keeps a loaded file as it is. It also guards keys.front() below,
  // which needs at least one entry.
  if (ini_.IniGetSection(fileTypes) == 0) return;
  const QString filter = MediaFilter(fileTypes);
  // From here on a failure, a cancelled dialog among them, ends the command.
  MMMediaControl->Command(MMCommand::Close);
  FileNamePanel->SetCaption(QStringLiteral("Filename:"));
  const std::optional<QString> fileName = host_.ui().OpenFileDialog(
      QString::fromStdString(fileTypes.keys.front()), QStringLiteral("Open Media Type..."), filter);
  // On a cancelled dialog the previous file is already closed and the caption already bare, so the
  // two agree.
  if (!fileName) return;
  FileNamePanel->SetCaption("Filename: " + *fileName);
  // The device picks its type from the file's extension.
  MMMediaControl->SetFileName(fileName->toStdString());
  MMMediaControl->Command(MMCommand::Open);
}

void MediaToolbar::CloseMedia() { MMMediaControl->Command(MMCommand::Close); }

}  // namespace tolvane
