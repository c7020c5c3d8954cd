// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog's filter patterns and what they list on this system, over
// files made for the test.
#include "file_dialog_filter.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <string>

#include "desktop_tools.h"

namespace tolvane {
namespace {

using Names = std::set<std::string>;

// A directory holding a file of every kind the patterns tell apart.
class FileKinds : public testing::Test {
 protected:
  QTemporaryDir directory;

  // Runs before each test, so a test may change or remove files without upsetting the next one.
  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions executable = readable | QFileDevice::ExeOwner;
    // The literal is in two parts because a hex escape takes in as many hex digits as follow it:
    // the E of ELF would otherwise become part of \x7F.
    Make("program",
         QByteArrayLiteral("\x7F"
                           "ELF\x02\x01\x01"),
         executable);
    Make("script", "#!/bin/sh\necho hello\n", executable);
    // Neither executable nor opened by a #! line, so its name alone can place it among the batch
    // files.
    Make("setup.sh", "echo hello\n", readable);
    Make("notes.txt", "hello\n", readable);
    Make("run.exe", "MZ", readable);  // the old name, but nobody may run it
    // Upper case on purpose: the pattern *.wav has to find it all the same.
    Make("SOUND.WAV", "RIFF", readable);
    ASSERT_TRUE(QDir(directory.path()).mkdir("folder"));
  }
  void Make(const QString& name, const QByteArray& contents, QFileDevice::Permissions mode) {
    QFile file(directory.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    // Set once the contents are written, and explicitly, because the mode a new file gets depends
    // on the umask of whoever runs the test.
    ASSERT_TRUE(file.setPermissions(mode));
  }
  // Puts every entry of the directory through the test, folders included, and leaves out "." and
  // "..". The names come back as a set, so the order of the directory listing has no influence on
  // the comparison.
  Names Listed(const FileTest& test) const {
    Names names;
    for (const QFileInfo& file :
         QDir(directory.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (test(file)) names.insert(file.fileName().toStdString());
    return names;
  }
};

TEST_F(FileKinds, EachPatternListsWhatItMeansHere) {
  // The folder is in each row, as the user must be able to walk into it under any pattern.
  // "script" counts both as a program and as a batch file, but not under *.com, while run.exe
  // turns up under "*" alone.
  const struct {
    const char* patterns;
    Names listed;
  } cases[] = {
      {"*.exe", {"program", "script", "folder"}},
      {"*.EXE", {"program", "script", "folder"}},
      {"*.com", {"program", "folder"}},
      {"*.bat", {"script", "setup.sh", "folder"}},
      {"*.wav", {"SOUND.WAV", "folder"}},
      {"*.wav;*.txt", {"SOUND.WAV", "notes.txt", "folder"}},
      {"*.mid", {"folder"}},
      {"*", {"program", "script", "setup.sh", "notes.txt", "run.exe", "SOUND.WAV", "folder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patterns);
    EXPECT_EQ(Listed(FileTestFor(QString::fromLatin1(c.patterns))), c.listed);
  }
}

// The rows the dialog's views show for the directory, and whether each may be chosen.
std::map<std::string, bool> Shown(QFileDialog& dialog, const QString& path) {
  // A dialog has no proxy model until one is set, so this works only on a dialog that
  // PrepareOpenDialog has been through.
  const QAbstractProxyModel* rows = dialog.proxyModel();
  const auto* files = qobject_cast<const QFileSystemModel*>(rows->sourceModel());
  // The path is looked up in the file system model, but rows have to be counted in the proxy,
  // which is where the filtering shows; hence the mapping.
  const QModelIndex parent = rows->mapFromSource(files->index(path));
  std::map<std::string, bool> shown;
  for (int row = 0; row < rows->rowCount(parent); ++row) {
    const QModelIndex index = rows->index(row, 0, parent);
    // A row can be present and yet greyed out, so the flag is kept beside the name.
    shown[index.data().toString().toStdString()] = rows->flags(index).testFlag(Qt::ItemIsEnabled);
  }
  return shown;
}

TEST_F(FileKinds, TheDialogListsWhatTheChosenEntryMeansAndKeepsItsWords) {
  QFileDialog dialog;
  PrepareOpenDialog(dialog,
                    "Executables (*.exe)|*.exe|Commands (*.com)|*.com|Batch Files (*.bat)|*.bat");
  dialog.setDirectory(directory.path());
  // The text alternates between words and pattern, separated by bars; just the words may reach the
  // list, three out of six parts here.
  EXPECT_EQ(dialog.nameFilters(),
            QStringList({"Executables (*.exe)", "Commands (*.com)", "Batch Files (*.bat)"}));

  const std::map<std::string, bool> executables{
      {"program", true}, {"script", true}, {"folder", true}};
  // The file system model reads directories in a thread of its own, so the rows arrive some time
  // after setDirectory. The comparison is then repeated as EXPECT_EQ to print both maps if they
  // differ.
  EXPECT_TRUE(desktop::WaitFor([&] { return Shown(dialog, directory.path()) == executables; }));
  EXPECT_EQ(Shown(dialog, directory.path()), executables);

  // The user picks "Batch Files (*.bat)" in the file-type list.
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  // The list starts on its first entry, so two presses of Down go from Executables over Commands
  // to Batch Files. sendEvent delivers at once, which lets the text be checked without waiting.
  for (int step = 0; step < 2; ++step) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(types, &down);
  }
  ASSERT_EQ(types->currentText().toStdString(), "Batch Files (*.bat)");
  const std::map<std::string, bool> scripts{{"script", true}, {"setup.sh", true}, {"folder", true}};
  EXPECT_TRUE(desktop::WaitFor([&] { return Shown(dialog, directory.path()) == scripts; }));
  EXPECT_EQ(Shown(dialog, directory.path()), scripts);
}

}  // namespace
}  // namespace tolvane
