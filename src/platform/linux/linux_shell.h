// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

class QSocketNotifier;

namespace tolvane {

// The display as a part of a file name: without its screen number (":0.0"
// and ":0" are one display), '%' and '/' escaped.
std::string DisplayLockName(std::string_view displayName);

// The single-instance claim is an flock on a per-user, per-display file, held
// by an open descriptor: the kernel drops it when the process ends, however it
// ends, so a crashed instance leaves nothing behind.
//
// End requests: SIGTERM, SIGINT and SIGHUP are caught while a handler is set;
// the signal handler only writes to a pipe that the event loop watches, and
// the handler runs from there. One shell listens at a time.
class LinuxShell final : public Shell {
 public:
  // `displayName` as in $DISPLAY.
  explicit LinuxShell(std::string_view displayName);
  ~LinuxShell() override;
  LinuxShell(const LinuxShell&) = delete;
  LinuxShell& operator=(const LinuxShell&) = delete;

  // A lock file that cannot be used (not ours, a symbolic link ...) does not
  // stop the program: it runs, with a line on stderr.
  bool ClaimSingleInstance() override;
  void TerminateProgram() override;
  void SetEndRequestHandler(std::function<void()> handler) override;
  ProgramStart StartProgram(const std::vector<std::string>& arguments) override;
  std::string MappedProgram(const std::string& name) override;

  // In $XDG_RUNTIME_DIR, else in /tmp with the user id in its name.
  const std::string& LockFilePath() const { return lockFilePath_; }

 private:
  void StopListening();

  std::string lockFilePath_;
  int lockDescriptor_ = -1;
  std::function<void()> endRequestHandler_;
  int endRequestPipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> endRequestNotifier_;
};

}  // namespace tolvane
