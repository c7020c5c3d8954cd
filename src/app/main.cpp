// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/real_platform.h"
#include "controls/grey_style.h"
#include "mainwindow/sys_form.h"

namespace {

// Text asked for on standard output; a full disk or a closed pipe is a failure.
int Answer(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tolvane: cannot write to standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

int SetAutostart(bool on, int argc, char* argv[]) {
  const std::optional<std::string> entryPath =
      tolvane::AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!entryPath) {
    std::fprintf(stderr, "tolvane: no configuration directory: set XDG_CONFIG_HOME or HOME\n");
    return EXIT_FAILURE;
  }
  // The entry names this very program; Qt's core alone finds it, no display.
  const QCoreApplication core(argc, argv);
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  if (const std::optional<std::string> failure = tolvane::SetAutostart(on, *entryPath, program)) {
    std::fprintf(stderr, "tolvane: %s\n", failure->c_str());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tolvane::CommandLine command = tolvane::ParseCommandLine(arguments);
  switch (command.action) {
    case tolvane::CommandAction::kUsageError:
      std::fprintf(stderr, "tolvane: %s\nTry 'tolvane --help' for more information.\n",
                   command.error.c_str());
      return tolvane::kExitUsage;
    case tolvane::CommandAction::kHelp:
      return Answer(tolvane::HelpText());
    case tolvane::CommandAction::kVersion:
      return Answer(tolvane::VersionText());
    case tolvane::CommandAction::kAutostartOn:
    case tolvane::CommandAction::kAutostartOff:
      return SetAutostart(command.action == tolvane::CommandAction::kAutostartOn, argc, argv);
    case tolvane::CommandAction::kRun:
      break;
  }

  if (!tolvane::CanOpenDisplay()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "tolvane: cannot open the X display (%s)\n",
                 display && *display ? display : "DISPLAY is not set");
    return 1;
  }
  // Geometry is kept in twips and scaled by the platform, so Qt must not scale
  // again. Qt reads the setting once, at the start; the programs the strip
  // starts get the user's own.
  const char* const kHighDpiScaling = "QT_ENABLE_HIGHDPI_SCALING";
  const std::optional<QByteArray> usersScaling = qEnvironmentVariableIsSet(kHighDpiScaling)
                                                     ? std::optional(qgetenv(kHighDpiScaling))
                                                     : std::nullopt;
  qputenv(kHighDpiScaling, "0");
  QApplication app(argc, argv);
  if (usersScaling)
    qputenv(kHighDpiScaling, *usersScaling);
  else
    qunsetenv(kHighDpiScaling);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setQuitOnLastWindowClosed(false);
  // Our own grey look, not the desktop theme's.
  QApplication::setStyle(new tolvane::GreyStyle);

  tolvane::Platform platform = tolvane::MakeRealPlatform();
  tolvane::SysForm strip(platform);
  if (!strip.StartUp()) return 0;
  return QApplication::exec();
}
