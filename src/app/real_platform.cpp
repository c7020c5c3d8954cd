// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/real_platform.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "app/media_catalogue_probe.h"
#include "app/media_module.h"
#include "desktop_directory.h"
#include "linux_session.h"
#include "linux_shell.h"
#include "linux_system_queries.h"
#include "profile_engine.h"
#include "qt_help_viewer.h"
#include "qt_user_interface.h"
#include "system_clock.h"
#include "x11_connection.h"
#include "x11_keyboard_state.h"
#include "x11_screen_saver.h"
#include "x11_window_services.h"

namespace tolvane {

// Assembles the Platform from the services of a Linux desktop under X11, and can test beforehand
// whether the display is reachable. The test uses a connection of its own: xcb_connect returns an
// object even when it fails, so the error is asked for separately and the object is released
// either way. MakeRealPlatform opens another connection, which the window, system, keyboard and
// screen saver services share. The multimedia system receives only candidate paths and a callback,
// so building the platform does not open the media module.
bool CanOpenDisplay() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
}

Platform MakeRealPlatform() {
  std::shared_ptr<X11Connection> connection = X11Connection::Open();
  if (!connection) {
    // An empty DISPLAY is reported like an unset one.
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "tolvane: cannot open the X display (%s)\n",
                 display && *display ? display : "DISPLAY is not set");
    std::exit(1);
  }
  Platform platform;
  platform.windows = std::make_unique<X11WindowServices>(connection);
  platform.profile = std::make_unique<ProfileEngine>(DesktopDirectoryPath());
  // Beside the program in a build tree, else where it is installed.
  const std::string programDirectory = QCoreApplication::applicationDirPath().toStdString();
  // The order matters, as the first existing file wins. The installed directory is taken relative
  // to the program's own, not as an absolute path.
  const auto besideOrInstalled = [&programDirectory](const char* fileName) {
    return std::vector<std::string>{
        programDirectory + "/" + fileName,
        programDirectory + "/" TOLVANE_INSTALLED_MEDIA_DIR "/" + fileName};
  };
  auto media = std::make_shared<MediaModule>(besideOrInstalled(kMediaModuleFileName));
  platform.system = std::make_unique<LinuxSystemQueries>(
      connection, std::make_unique<ProcessMediaCatalogueProbe>(
                      besideOrInstalled(kMediaCatalogueHelperFileName)));
  platform.keyboard = std::make_unique<X11KeyboardState>(connection);
  platform.shell = std::make_unique<LinuxShell>(connection->DisplayName());
  platform.ui = std::make_unique<QtUserInterface>();
  platform.clock = std::make_unique<SystemClock>();
  platform.help = std::make_unique<QtHelpViewer>(QCoreApplication::applicationDirPath());
  // The drive or image is named after the driver in System.ini [mci] "CDAudio".
  platform.multimedia = NewDeferredMultimediaSystem(
      media, [profile = platform.profile.get(), system = platform.system.get()] {
        // Runs when the entry is wanted, not while the platform is built, so GetWindowsDirectory
        // is not called from here at start-up. The captured pointers lead to objects the platform
        // owns: they survive its return by value, but the callback must not run after those
        // objects are gone.
        std::string entry;
        profile->GetPrivateProfileString("mci", "CDAudio", "", entry, 1024,
                                         system->GetWindowsDirectory() + "/System.ini");
        return entry;
      });
  // The lambda holds its own share of the connection, which therefore lives at least as long as
  // the lambda.
  platform.session = std::make_unique<LinuxSession>([connection] { ForceScreenSaver(connection); });
  return platform;
}

}  // namespace tolvane
