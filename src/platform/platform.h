// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/help_engine.h"
#include "platform/keyboard_state.h"
#include "platform/multimedia_device.h"
#include "platform/profile_services.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "platform/system_queries.h"
#include "platform/user_interface.h"
#include "platform/window_services.h"

namespace tolvane {

// Every port the program uses, handed to the application at its start.
struct Platform {
  std::unique_ptr<WindowServices> windows;
  std::unique_ptr<ProfileServices> profile;
  std::unique_ptr<SystemQueries> system;
  std::unique_ptr<KeyboardState> keyboard;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<UserInterface> ui;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<HelpEngine> help;
  // The CD and media players' devices.
  std::unique_ptr<MultimediaSystem> multimedia;
  // Last, so that it goes first: its replies may still reach the user interface.
  std::unique_ptr<Session> session;
};

}  // namespace tolvane
