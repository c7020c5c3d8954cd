// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "x11_connection.h"

namespace tolvane {

// What the X server tells of itself and of its pointer, for the system
// queries.

// The server's own version. X.Org numbers its releases 1.21.1.7 on the wire
// (release number 12101007) for what it calls 21.1.7: the leading 1 is
// dropped. Other vendors' numbers mean nothing we could read: the X
// protocol's version stands in.
struct WindowingRelease {
  std::string name;     // "X.Org", or the vendor string
  std::string version;  // "21.1.7"
  unsigned major = 0;   // 21
  unsigned minor = 0;   // 1
};
WindowingRelease WindowingReleaseOf(std::string_view vendor, std::uint32_t releaseNumber,
                                    unsigned protocolMajor, unsigned protocolMinor);
WindowingRelease ServerRelease(X11Connection& x);

// The X server's process, as the kernel names the other end of a local
// connection's socket; nothing over TCP or when the kernel does not say.
std::optional<pid_t> ServerProcess(X11Connection& x);

// Whether the server reads a pointing device other than the XTEST ones
// every server has for synthetic input.
bool HasPointingDevice(X11Connection& x);

// Whether the pointer mapping has buttons 1 and 3 swapped.
bool PointerButtonsSwapped(X11Connection& x);

// "Net/DoubleClickTime" of the screen's XSETTINGS manager, when one runs and
// sets it.
std::optional<unsigned> XSettingsDoubleClickTime(X11Connection& x);
// The desktop's double-click time in milliseconds: its XSETTINGS manager's,
// else the one Qt's own widgets go by. Needs the QGuiApplication.
unsigned DoubleClickTime(X11Connection& x);
// An integer setting of an _XSETTINGS_SETTINGS property's bytes.
std::optional<int> XSettingsInteger(std::string_view settings, std::string_view name);

}  // namespace tolvane
