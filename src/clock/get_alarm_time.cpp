// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/get_alarm_time.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

#include "clock/time_toolbar.h"
#include "controls/form_placement.h"
#include "controls/twips.h"

namespace tolvane {

namespace {

// Builds the alarm dialog and runs it until its times are accepted or the user dismisses it.
// OpenAlarmDialog fills the fields from an AlarmTexts and shows the dialog modally; each OK stores
// the fields back and has them checked by AcceptAlarmTexts, and a rejected time brings the same
// dialog object up again with what was typed. Typed or pasted line breaks are kept out of the
// fields as they arrive.
constexpr int kWidth = 3630;
constexpr int kHeight = 4635;

// A groove across the dialog between its blocks.
class EtchedLine final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(colours::Shadow);
    // A dark row directly above a light one looks like a groove, so the widget must be at least
    // two pixels high.
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(colours::Highlight);
    painter.drawLine(0, 1, width() - 1, 1);
  }
};

QString WithoutLineBreaks(QString text) {
  // The pair goes first, so that "a\r\nb" becomes "a b" with one space; replaced singly it would
  // give two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (QChar lineBreak :
       {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.replace(lineBreak, QLatin1Char(' '));
  return text;
}

}  // namespace

MessageField::MessageField(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  // The wrapping is only visual: toPlainText() returns the message without breaks at the wrapped
  // places.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void MessageField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // An ignored key passes on to the dialog, where it presses the default button, so Enter means
    // OK here too.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void MessageField::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  // The source is const, so the cleaned text travels in a new QMimeData. Dropped text comes
  // through here as well as pasted text.
  QMimeData plain;
  plain.setText(WithoutLineBreaks(source->text()));
  QPlainTextEdit::insertFromMimeData(&plain);
}

GetAlarmTime::GetAlarmTime(StripHost& host)
    : QDialog(&host.MainForm(), kDialogWindow), cmdOK(QStringLiteral("&OK")), host_(host) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("GetAlarmTime"));
  setWindowTitle(QStringLiteral("Set/Unset Alarms"));
  setFont(SmallFont(twips));
  // Sizes and positions in this constructor are in twips, 1440 to the inch. At 96 dots per inch a
  // pixel is 15 twips and the dialog 242 by 309 pixels.
  setFixedSize(twips.ToPixelsX(kWidth), twips.ToPixelsY(kHeight));

  // The controls are members that also get a Qt parent. A widget's destructor deletes the children
  // it still has, so a parent such as DaBackMan must be declared before the members placed in it,
  // which are then destroyed first.
  DaBackMan.setParent(this);
  DaBackMan.setObjectName(QStringLiteral("DaBackMan"));
  twips.Place(DaBackMan, 0, 0, kWidth, kHeight);
  connect(&DaBackMan, &SSPanel::mouseMoved, this, [this] { host_.HideTip(); });

  TextPanel.setParent(&DaBackMan);
  TextPanel.setObjectName(QStringLiteral("TextPanel"));
  TextPanel.setProperty("tag", QStringLiteral("Instructions"));
  TextPanel.SetBevelOuter(Bevel::Inset);
  twips.Place(TextPanel, 22, 22, 3585, 1395);
  TextPanelCaption.setParent(&TextPanel);
  TextPanelCaption.setText(QStringLiteral(
      "Alarm 1 and Alarm 2 are independent of each other. When the alarm goes off, the message "
      "you type is displayed with it, so it can be a useful reminder. When Tolvane is closed, "
      "the two alarms and messages are remembered for the next time."));
  TextPanelCaption.setWordWrap(true);
  TextPanelCaption.setAlignment(Qt::AlignCenter);
  // The panel shows its tip over its caption too.
  TextPanelCaption.setAttribute(Qt::WA_TransparentForMouseEvents);
  twips.Place(TextPanelCaption, 45, 30, 3585 - 90, 1395 - 60);

  struct Row {
    QWidget& control;
    const char* name;
    const char* tip;
    int left, top, width, height;
  };
  const Row rows[] = {
      {AlarmLabel1, "AlarmLabel1", nullptr, 60, 1560, 1455, 285},
      {VarAlarm1, "VarAlarm1", "Enter a valid time. 24hr or 12hr notation.", 1515, 1560, 2025, 285},
      {MessageLabel1, "MessageLabel1", nullptr, 60, 1905, 825, 285},
      {VarMess1, "VarMess1", "This message will be displayed when Alarm 1 goes off.", 885, 1905,
       2655, 765},
      {AlarmLabel2, "AlarmLabel2", nullptr, 60, 2835, 1455, 285},
      {VarAlarm2, "VarAlarm2", "Enter a valid time. 24hr or 12hr notation.", 1515, 2835, 2025, 285},
      {MessageLabel2, "MessageLabel2", nullptr, 60, 3180, 825, 285},
      {VarMess2, "VarMess2", "This message will be displayed when Alarm 2 goes off.", 885, 3180,
       2655, 735},
      {cmdOK, "cmdOK", "Set/Unset Alarms and return to Tolvane", 1012, 4095, 1605, 405},
  };
  for (const Row& row : rows) {
    row.control.setParent(&DaBackMan);
    row.control.setObjectName(QString::fromLatin1(row.name));
    // The tip text travels in the "tag" property; labels have a null tip and get no property.
    if (row.tip) row.control.setProperty("tag", QString::fromLatin1(row.tip));
    twips.Place(row.control, row.left, row.top, row.width, row.height);
  }
  AlarmLabel1.setText(QStringLiteral("Alarm No.1 Time:"));
  MessageLabel1.setText(QStringLiteral("Message:"));
  AlarmLabel2.setText(QStringLiteral("Alarm No.2 Time:"));
  MessageLabel2.setText(QStringLiteral("Message:"));
  for (QLabel* label : {&AlarmLabel1, &MessageLabel1, &AlarmLabel2, &MessageLabel2})
    label->installEventFilter(this);
  // A pasted time keeps to one line too, or the settings file could not hold it.
  for (QLineEdit* field : {&VarAlarm1, &VarAlarm2}) {
    connect(field, &QLineEdit::textChanged, this, [field](const QString& text) {
      const QString oneLine = WithoutLineBreaks(text);
      // Also ends the recursion: the setText below emits textChanged again, and that second call
      // finds nothing left to replace.
      if (oneLine == text) return;
      const int cursor = field->cursorPosition();
      field->setText(oneLine);
      // The new text can be shorter, as a "\r\n" shrinks to one space: "7:30\r\n" goes from 6
      // characters to 5, and a cursor at 6 is brought back to 5.
      field->setCursorPosition(std::min(cursor, static_cast<int>(oneLine.size())));
    });
  }

  for (int top : {1470, 2745, 3990}) {
    // Owned by DaBackMan, which deletes it.
    auto* line = new EtchedLine(&DaBackMan);
    twips.Place(*line, 60, top, kWidth - 120, 30);
  }

  setTabOrder(&VarAlarm1, &VarMess1);
  setTabOrder(&VarMess1, &VarAlarm2);
  setTabOrder(&VarAlarm2, &VarMess2);
  setTabOrder(&VarMess2, &cmdOK);
  VarAlarm1.setFocus();

  // Enter presses OK, from every field; Escape closes the dialog as its
  // close button does, and the edits go.
  cmdOK.setDefault(true);
  // accept() only hides the dialog, so OpenAlarmDialog can still read the fields and show it
  // again.
  connect(&cmdOK, &QAbstractButton::clicked, this, &QDialog::accept);
}

void GetAlarmTime::LoadFields(const AlarmTexts& alarms, const QLocale& locale) {
  VarAlarm1.setText(AlarmFieldText(alarms.Alarm1, locale));
  VarAlarm2.setText(AlarmFieldText(alarms.Alarm2, locale));
  VarMess1.setPlainText(QString::fromStdString(alarms.Message1));
  VarMess2.setPlainText(QString::fromStdString(alarms.Message2));
}

// Takes the texts unchecked, so AcceptAlarmTexts has to follow. Because LoadFields shows valid
// times in their displayed form, OK replaces a stored "7:30" with "07:30:00" even if nothing was
// edited.
void GetAlarmTime::StoreFields(AlarmTexts& alarms) const {
  alarms.Alarm1 = VarAlarm1.text().toStdString();
  alarms.Alarm2 = VarAlarm2.text().toStdString();
  alarms.Message1 = VarMess1.toPlainText().toStdString();
  alarms.Message2 = VarMess2.toPlainText().toStdString();
}

// Installed on the four labels to hide the tip at a click. It only looks on: the base class
// decides whether the event is consumed.
bool GetAlarmTime::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) host_.HideTip();
  return QDialog::eventFilter(watched, event);
}

void OpenAlarmDialog(StripHost& host, AlarmTexts& alarms, TimeToolbar& panels) {
  UserInterface& ui = host.ui();
  // Read once, so that the fields are filled and each attempt is checked under the same locale.
  const QLocale locale = host.clock().Locale();
  GetAlarmTime dialog(host);
  dialog.LoadFields(alarms, locale);
  CentreForm(dialog, host.systemQueries().GetScreenMetrics());
  // Tells OK from a dismissal, as RunModal returns after both and its result is not used.
  bool okPressed = false;
  QObject::connect(&dialog.cmdOK, &QAbstractButton::clicked, &dialog,
                   [&okPressed] { okPressed = true; });
  host.RunModal(dialog);
  // OK hides the dialog; a rejected time shows it again, the fields as they were left.
  while (okPressed) {
    // Reset before the dialog is shown again, so that dismissing it then ends the loop.
    okPressed = false;
    dialog.StoreFields(alarms);
    const bool accepted = AcceptAlarmTexts(alarms, ui, locale);
    // Refreshed even when a time was rejected, because the other alarm may have been accepted and
    // have a new caption.
    panels.ShowAlarmCaptions();
    if (accepted) break;
    host.RunModal(dialog);
  }
}

}  // namespace tolvane
