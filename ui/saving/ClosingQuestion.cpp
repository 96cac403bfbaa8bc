/*
 * Shows a modal box and turns the clicked button into an answer, with Enter preset to "Ja" and Esc
 * to "Abbrechen".
 */
#include "ClosingQuestion.h"

#include <QMessageBox>
#include <QPushButton>

ClosingQuestion::Answer ClosingQuestion::ask()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Bestätigen"),
                    QStringLiteral("Ordalis speichern?"));
    box.setObjectName(QStringLiteral("SaveQuestion"));
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton* answer = box.clickedButton();
    if (answer == yes)
        return Answer::Save;
    // Whatever is neither "Ja" nor "Nein" counts as Cancel, so an unclear answer drops no changes.
    return answer == no ? Answer::Drop : Answer::Cancel;
}
