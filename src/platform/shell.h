// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

enum class ProgramStart {
  Started,
  NotFound,   // nothing of that name on $PATH or in Win.ini [programs]
  CannotRun,  // found, but it could not be run
};

// The program's place in the session.
class Shell {
 public:
  virtual ~Shell() = default;

  // True for the first instance of this user on this display; the claim lasts
  // as long as the process, and ends with it however it ends.
  virtual bool ClaimSingleInstance() = 0;

  // Ends the program once the current event has been handled.
  virtual void TerminateProgram() = 0;

  // `handler` runs, as an ordinary event, when the session or the user asks
  // the program to end from outside (SIGTERM, SIGINT, SIGHUP); an empty
  // handler stops listening.
  virtual void SetEndRequestHandler(std::function<void()> handler) = 0;

  // Starts a program and does not wait for it. arguments[0] names it: a path
  // is used as it is; a bare name ("calc.exe") is looked up on $PATH, else in
  // the [programs] section of Win.ini in the desktop directory. The arguments
  // go to it as they are; no shell sees them.
  virtual ProgramStart StartProgram(const std::vector<std::string>& arguments) = 0;
  // The program Win.ini's [programs] section names for `name`, "" when none.
  virtual std::string MappedProgram(const std::string& name) = 0;
};

}  // namespace tolvane
