// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/system_queries.h"
#include "platform/x11/x11_connection.h"

namespace tolvane {

// Facts of this Linux machine and its X display.
//
// GetVersion: the low word is the X protocol version, major (11) in its low
// byte and minor (0) in its high byte; the high word is the kernel's release
// from uname, major in its low byte and minor in its high byte. Each part
// saturates at 255. Linux 6.1 on X11 gives 0x0106000B.
//
// GetScreenMetrics: twips per pixel = round(1440 / dpi), at least 1, with the
// dpi of X11Connection::ReadScreenResolution.
//
// GetProgramDirectory: $XDG_CONFIG_HOME/tolvane, made when missing.
//
// GetWindowsDirectory: the desktop directory; the first call makes it and
// writes System.ini and Win.ini there from this machine's facts where they
// are missing.
class LinuxSystemQueries final : public SystemQueries {
 public:
  explicit LinuxSystemQueries(std::shared_ptr<X11Connection> connection);

  std::uint32_t GetVersion() override;
  std::string GetWindowsDirectory() override;
  std::string GetProgramDirectory() override;
  ScreenMetrics GetScreenMetrics() override;

 private:
  std::shared_ptr<X11Connection> connection_;
  std::optional<std::string> desktopDirectory_;
};

}  // namespace tolvane
