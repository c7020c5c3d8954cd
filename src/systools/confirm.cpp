// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/confirm.h"

namespace tolvane {

QString ConfirmAction(UserInterface& ui, const QString& phrase) {
  const int answer = ui.MessageBox(QStringLiteral("Are you sure you want to ") + phrase + '?',
                                   mb::YesNo | mb::IconStop, QStringLiteral("Are You Sure?"));
  if (answer == mb::AnswerYes) return QStringLiteral("YES");
  if (answer == mb::AnswerNo) return QStringLiteral("NO");
  ui.MessageBox(QStringLiteral("Dodgy response... Restart your computer manually!"),
                mb::OK | mb::IconStop, QStringLiteral("Dodgy!"));
  return QStringLiteral("DODGY");
}

std::int16_t ConfirmExit(UserInterface& ui, const ExitSteps& steps) {
  const int answer =
      ui.MessageBox(QStringLiteral("Are you sure you want to close Tolvane?"),
                    mb::YesNo | mb::IconQuestion | mb::DefaultButton2,
                    QStringLiteral("Exit Tolvane?"));
  if (answer != mb::AnswerYes) return 1;
  for (const auto& step :
       {steps.saveSettings, steps.restoreCaption, steps.unloadTip, steps.quitHelp, steps.terminate})
    if (step) step();
  return 0;
}

}  // namespace tolvane
