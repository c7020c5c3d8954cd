// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_dialog_filter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

// Decides which files the open dialog lists under each filter entry, by looking at the files
// themselves as well as their names. PrepareOpenDialog splits the filter text into descriptions
// and patterns, and FileTestFor turns each pattern group into one test built from PatternTest. The
// proxy model holds the test of the chosen entry and applies it row by row. Choosing another entry
// swaps the test, which makes the model filter again.
QByteArray FirstBytes(const QFileInfo& file, qint64 count) {
  // Only regular files are read: a pipe or a device could block the dialog.
  if (!file.isFile()) return {};
  QFile contents(file.absoluteFilePath());
  return contents.open(QIODevice::ReadOnly) ? contents.read(count) : QByteArray();
}

bool IsExecutableFile(const QFileInfo& file) { return file.isFile() && file.isExecutable(); }

// The three program patterns are recognised in any letter case and replaced by tests of the file
// itself; whatever else comes is matched as a glob against the whole file name, so "*.wav" takes
// "A.WAV" but not "a.wav.bak".
FileTest PatternTest(const QString& pattern) {
  const QString lower = pattern.toLower();
  if (lower == QLatin1String("*.exe")) return IsExecutableFile;
  if (lower == QLatin1String("*.com"))
    return [](const QFileInfo& file) {
      // The literal is split because a hex escape runs on through hex digits: "\x7FELF" would read
      // the E as part of the number. A file shorter than four bytes, or one that cannot be opened,
      // compares unequal.
      return IsExecutableFile(file) && FirstBytes(file, 4) == QByteArrayLiteral(
                                                                  "\x7F"
                                                                  "ELF");
    };
  if (lower == QLatin1String("*.bat"))
    return [](const QFileInfo& file) {
      return file.isFile() &&
             (file.fileName().endsWith(QLatin1String(".sh"), Qt::CaseInsensitive) ||
              FirstBytes(file, 2) == QByteArrayLiteral("#!"));
    };
  const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
  return [glob](const QFileInfo& file) { return glob.match(file.fileName()).hasMatch(); };
}

// Lists what the chosen entry's test takes. The dialog's own model only
// greys what its glob does not match, and every row listed here may be
// chosen.
class FileTestModel final : public QSortFilterProxyModel {
 public:
  explicit FileTestModel(QObject* parent) : QSortFilterProxyModel(parent) {}

  void SetTest(FileTest test) {
    test_ = std::move(test);
    // Without this the rows accepted by the previous test would stay listed.
    invalidateFilter();
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsEnabled : flags;
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // With no file model or no test yet, nothing is filtered out.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || !test_) return true;
    return test_(files->fileInfo(files->index(row, 0, parent)));
  }

 private:
  FileTest test_;
};

}  // namespace

FileTest FileTestFor(const QString& patterns) {
  std::vector<FileTest> tests;
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  // "*.wav;*.mid" gives two tests; an empty text gives none, and then only directories are listed.
  for (const QString& pattern : patterns.split(separators, Qt::SkipEmptyParts))
    tests.push_back(PatternTest(pattern));
  return [tests = std::move(tests)](const QFileInfo& file) {
    if (file.isDir()) return true;
    for (const FileTest& test : tests)
      if (test(file)) return true;
    return false;
  };
}

void PrepareOpenDialog(QFileDialog& dialog, const QString& filter) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList descriptions;
  std::vector<FileTest> tests;
  // "A|*.exe|B|*.wav" yields entries at i = 0 and 2; a last part without a partner is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // The dialog hands a chosen entry back as it keeps it, spaces simplified.
    descriptions << parts[i].simplified();
    tests.push_back(FileTestFor(parts[i + 1]));
  }
  if (tests.empty()) return;

  auto* model = new FileTestModel(&dialog);
  model->SetTest(tests.front());
  // This call also gives the proxy its source model, so the file model can be fetched from it only
  // afterwards.
  dialog.setProxyModel(model);
  if (auto* files = qobject_cast<QFileSystemModel*>(model->sourceModel()))
    files->setNameFilterDisables(true);
  dialog.setNameFilters(descriptions);
  QObject::connect(&dialog, &QFileDialog::filterSelected, model,
                   [model, descriptions, tests](const QString& chosen) {
                     // The index links a description to its test, so both lists must keep the same
                     // order; of two equal descriptions the first one's test is used.
                     const qsizetype index = descriptions.indexOf(chosen);
                     if (index >= 0) model->SetTest(tests[static_cast<std::size_t>(index)]);
                   });
}

}  // namespace tolvane
