// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/session.h"

namespace tolvane {

// The desktop session through systemd-logind on the system bus: restarting
// the desktop ends this session (the display manager then starts a new one),
// the computer reboots or powers off where logind allows it, a polkit prompt
// being the user's to answer. Every call is asynchronous, so a prompt never
// blocks the strip. Where logind cannot do it, the reply says why and a line
// on stderr records it.
//
// Leaving to run one program opens it in a full-screen terminal; the strip
// stays, and when the program ends the terminal closes and the desktop is back.
//
// The screen saver is the session's org.freedesktop.ScreenSaver service where
// one runs, else `forceScreenSaver`, the X server's own.
class LinuxSession final : public Session {
 public:
  // D-Bus addresses; nothing means the standard system or session bus.
  struct Buses {
    std::optional<QString> system;
    std::optional<QString> session;
  };

  LinuxSession(std::function<void()> forceScreenSaver, const Buses& buses);
  explicit LinuxSession(std::function<void()> forceScreenSaver)
      : LinuxSession(std::move(forceScreenSaver), Buses{}) {}
  ~LinuxSession() override;
  LinuxSession(const LinuxSession&) = delete;
  LinuxSession& operator=(const LinuxSession&) = delete;

  void ExitWindows(std::uint32_t code, std::int16_t reserved, Reply reply) override;
  void ExitWindowsExec(const QString& program, const QString& parameters, Reply reply) override;
  void ActivateScreenSaver() override;

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace tolvane
