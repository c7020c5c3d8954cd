// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/confirm.h"

namespace tolvane {

// Asks the user to confirm an action: one function returns the answer as a word for the caller to
// act on, the other asks about closing and, on Yes, carries out the shutdown through the host.
QString ConfirmAction(UserInterface& ui, const QString& phrase) {
  const int answer = ui.MessageBox(QStringLiteral("Are you sure you want to ") + phrase + '?',
                                   mb::YesNo | mb::IconStop, QStringLiteral("Are You Sure?"));
  if (answer == mb::AnswerYes) return QStringLiteral("YES");
  if (answer == mb::AnswerNo) return QStringLiteral("NO");
  ui.MessageBox(QStringLiteral("Dodgy response... Restart your computer manually!"),
                mb::OK | mb::IconStop, QStringLiteral("Dodgy!"));
  return QStringLiteral("DODGY");
}

std::int16_t ConfirmExit(StripHost& host) {
  const int answer = host.ui().MessageBox(QStringLiteral("Are you sure you want to close Tolvane?"),
                                          mb::YesNo | mb::IconQuestion | mb::DefaultButton2,
                                          QStringLiteral("Exit Tolvane?"));
  // Anything but Yes counts as declining, before anything has been changed.
  if (answer != mb::AnswerYes) return 1;
  // Settings are saved first, while the program is still intact; EndProgram must stay last.
  host.SaveSettings();
  host.RestoreCaption();
  host.UnloadTip();
  host.help().WinHelp(host.HelpFile(), help::kQuit, QString());
  host.EndProgram();
  return 0;
}

}  // namespace tolvane
