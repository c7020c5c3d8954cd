// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolvane {

// The program's place in the session.
class Shell {
 public:
  virtual ~Shell() = default;

  // True for the first instance of this user on this display; the claim lasts
  // as long as the process, and ends with it however it ends.
  virtual bool ClaimSingleInstance() = 0;

  // Ends the program once the current event has been handled.
  virtual void TerminateProgram() = 0;
};

}  // namespace tolvane
