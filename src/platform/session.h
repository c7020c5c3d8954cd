// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace tolvane {

// Return codes of ExitWindows; 0 leaves the desktop.
inline constexpr std::uint32_t EW_RESTARTWINDOWS = 0x42;
inline constexpr std::uint32_t EW_REBOOTSYSTEM = 0x43;

// How a request to the session ended.
struct SessionOutcome {
  enum class Kind {
    Asked,        // handed to the session, which does the rest in its own time
    Unavailable,  // nothing here can do it; `what` and `why` say so
    CannotRun,    // the program to run after leaving cannot be run
  };
  Kind kind = Kind::Asked;
  // For Unavailable, in the user's words: what could not be done ("restart
  // the computer") and why, as a sentence.
  QString what;
  QString why;
};

// The desktop session the program runs in: leaving or restarting it, and
// its screen saver.
class Session {
 public:
  // Runs once for each request, as an event of its own or before the request
  // returns; a request still under way when the session goes gets none.
  using Reply = std::function<void(const SessionOutcome&)>;

  virtual ~Session() = default;

  // Leaves the desktop (code 0), restarts it (EW_RESTARTWINDOWS) or
  // restarts the computer (EW_REBOOTSYSTEM); `reserved` is 0.
  virtual void ExitWindows(std::uint32_t code, std::int16_t reserved, Reply reply) = 0;
  // Leaves the desktop for as long as `program` runs, with the words of
  // `parameters` as its arguments, and comes back when it ends.
  virtual void ExitWindowsExec(const QString& program, const QString& parameters, Reply reply) = 0;
  virtual void ActivateScreenSaver() = 0;
};

}  // namespace tolvane
