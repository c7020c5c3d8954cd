// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QString>
#include <functional>

class QFileDialog;

namespace tolvane {

// Whether a file is listed under a filter entry of the open dialog.
using FileTest = std::function<bool(const QFileInfo&)>;

// What the patterns of one filter entry ("*.exe", "*.wav;*.mid") list here,
// where a program file has no extension. A file is listed when any pattern
// takes it; directories are always listed, to walk into.
//   "*.exe"  a file the user may execute, whatever its name
//   "*.com"  an executable file holding machine code (an ELF image): the
//            compiled programs, without the scripts
//   "*.bat"  a shell script: a file whose first line starts with "#!", or
//            whose name ends in ".sh"
//   others   the ordinary file-name pattern, in any letter case
FileTest FileTestFor(const QString& patterns);

// Sets `dialog` up as Qt's own dialog (it looks the same on every desktop
// and tests can drive it) that opens one existing file, with the
// descriptions of `filter` ("Executables (*.exe)|*.exe|...") as they are
// written, listing under each what its patterns mean here. A name typed
// without an extension is taken as it is: here a program file has none.
void PrepareOpenDialog(QFileDialog& dialog, const QString& filter);

}  // namespace tolvane
