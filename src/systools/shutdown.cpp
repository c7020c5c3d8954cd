// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/shutdown.h"

#include "systools/confirm.h"

namespace tolvane {

namespace {

// What the user hears of a request the session could not carry out.
Session::Reply TellWhenNotDone(UserInterface& ui) {
  // The reply holds a reference to ui, not a copy, so ui must live for as long as the session may
  // still call it.
  return [&ui](const SessionOutcome& outcome) {
    switch (outcome.kind) {
      // The request went out, so there is nothing to tell.
      case SessionOutcome::Kind::Asked:
        return;
      case SessionOutcome::Kind::CannotRun:
        ui.MessageBox(QStringLiteral("Could not enter DOS or run the program!"),
                      mb::OK | mb::IconStop, QStringLiteral("Sorry!"));
        return;
      case SessionOutcome::Kind::Unavailable:
        // The what text completes the sentence after "could not", so it has to be a verb phrase;
        // why stands as a paragraph of its own.
        ui.MessageBox("Tolvane could not " + outcome.what + ".\n\n" + outcome.why,
                      mb::OK | mb::IconStop, QString());
        return;
    }
  };
}

}  // namespace

void RestartWindows(UserInterface& ui, Session& session) {
  // Only the exact answer "YES" goes on; with any other the command ends without a message.
  if (ConfirmAction(ui, QStringLiteral("restart Windows")) == QLatin1String("YES"))
    session.ExitWindows(EW_RESTARTWINDOWS, 0, TellWhenNotDone(ui));
}

void RebootSystem(UserInterface& ui, Session& session) {
  if (ConfirmAction(ui, QStringLiteral("reboot your System")) == QLatin1String("YES"))
    session.ExitWindows(EW_REBOOTSYSTEM, 0, TellWhenNotDone(ui));
}

void ShutdownWindows(UserInterface& ui, Session& session) {
  session.ExitWindows(0, 0, TellWhenNotDone(ui));
}

void RunDosProgram(UserInterface& ui, Session& session) {
  const std::optional<QString> fileName = ui.OpenFileDialog(
      QStringLiteral(".EXE"), QStringLiteral("Run DOS Program..."),
      QStringLiteral("Executables (*.exe)|*.exe|Commands (*.com)|*.com|Batch Files (*.bat)|*.bat"));
  // No file chosen, or an empty name, ends the command before the user is asked to confirm.
  if (!fileName || fileName->isEmpty()) return;
  if (ConfirmAction(ui, "run '" + *fileName + "'") == QLatin1String("YES"))
    session.ExitWindowsExec(*fileName, QString(), TellWhenNotDone(ui));
}

}  // namespace tolvane
