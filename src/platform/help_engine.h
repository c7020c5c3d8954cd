// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

namespace tolvane {

// Help commands, as the program passes them.
namespace help {
inline constexpr unsigned kQuit = 2;          // HELP_QUIT
inline constexpr unsigned kPartialKey = 261;  // HELP_PARTIALKEY
}  // namespace help

// The help engine that shows the program's manual.
class HelpEngine {
 public:
  virtual ~HelpEngine() = default;

  // The program's own help file, as installed with it.
  virtual std::string ApplicationHelpFile() = 0;

  // Hands a command to the help engine for `helpFile`: help::kPartialKey
  // opens the keyword search of that file with `key` typed in, help::kQuit
  // closes its help. False when the file cannot be opened.
  virtual bool WinHelp(const std::string& helpFile, unsigned command, const QString& key) = 0;
};

}  // namespace tolvane
