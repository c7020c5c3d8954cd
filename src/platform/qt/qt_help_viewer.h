// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "platform/help_engine.h"

namespace tolvane {

// The manual is a compressed Qt help file (.qch). The viewer keeps its help
// collection in the user's cache directory, $XDG_CACHE_HOME/tolvane/help,
// where it may write, and registers the manual there by its absolute path.
// The keyword search is a small window of its own: the index with a filter
// line over it and the chosen topic beside it.
class QtHelpViewer final : public HelpEngine {
 public:
  // `programDirectory` holds the running program: the manual lies beside it
  // in a build tree, and in the help directory of the installed data once
  // installed.
  explicit QtHelpViewer(QString programDirectory);
  ~QtHelpViewer() override;

  std::string ApplicationHelpFile() override;
  bool WinHelp(const std::string& helpFile, unsigned command, const QString& key) override;

  class Window;

 private:
  QString programDirectory_;
  std::unique_ptr<Window> window_;
};

}  // namespace tolvane
