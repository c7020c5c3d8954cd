// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/program_messages.h"

namespace tolvane {

// Starts a program through the host's shell and turns a failed start into a message box.
// StartOrTell passes only failures on to TellNotStarted, with the first argument as the program's
// name, or an empty name when there are no arguments. TellNotStarted then asks the shell for the
// Win.ini mapping to word the reason.
bool StartOrTell(StripHost& host, const std::vector<std::string>& arguments, const QString& what) {
  const ProgramStart outcome = host.shell().StartProgram(arguments);
  if (outcome == ProgramStart::Started) return true;
  TellNotStarted(host, arguments.empty() ? std::string() : arguments.front(), outcome, what);
  return false;
}

void TellNotStarted(StripHost& host, const std::string& program, ProgramStart outcome,
                    const QString& what) {
  const QString name = QString::fromStdString(program);
  const QString mapped = QString::fromStdString(host.shell().MappedProgram(program));
  QString reason;
  // Tested before the mapping, because here a program was found and a text about the search path
  // would mislead.
  if (outcome == ProgramStart::CannotRun) {
    reason = QStringLiteral("The program found for it could not be run.");
  } else if (mapped.isEmpty()) {
    reason = "No program named " + name +
             " is on the search path, and the [programs] section of Win.ini names none for it.";
  } else {
    reason = "No program named " + name +
             " is on the search path, and the program that the [programs] section of Win.ini "
             "names for it, \"" +
             mapped + "\", was not found.";
  }
  host.ui().MessageBox("Cannot start " + what + ".\n\n" + reason, mb::OK | mb::IconExclamation,
                       QString());
}

}  // namespace tolvane
