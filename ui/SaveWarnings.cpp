/*
 * Puts the questions and the closing note of a save into modal boxes, with texts from SaveReport.
 * The questions share ask(), which turns the clicked button into an index that each caller
 * translates into its own answer; nothing is written here.
 */
#include "SaveWarnings.h"

#include "AddressFile.h"
#include "SaveReport.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Returns the index of the chosen answer among `proceed`, or -1 for going
// back.
int ask(TForm1& form, const QString& name, const QString& text, const QStringList& proceed)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ordalis"), text, QMessageBox::NoButton,
                    &form);
    box.setObjectName(name);
    // The buttons are kept in the order of `proceed`, so a position in this list is also the
    // caption's index.
    QList<QPushButton*> answers;
    for (const QString& caption : proceed)
        answers << box.addButton(caption, QMessageBox::AcceptRole);
    QPushButton* back = box.addButton(QStringLiteral("&Zurück"), QMessageBox::RejectRole);
    // Going back is the safe answer and the one Enter gives.
    box.setDefaultButton(back);
    // Escape and closing the box count as going back too.
    box.setEscapeButton(back);
    box.exec();
    // The back button is not in the list, so indexOf() gives -1 for it.
    return int(answers.indexOf(box.clickedButton()));
}

const QString Overwrite = QStringLiteral("&Überschreiben");

} // namespace

bool SaveWarnings::overwriteUnread(TForm1& form)
{
    // With one caption the answers are 0 for overwriting and -1 for going back, so only 0 lets the
    // save go on.
    return ask(form, QStringLiteral("FailedLoadQuestion"), SaveReport::failedLoad(form.DateiX),
               {Overwrite}) == 0;
}

bool SaveWarnings::overwriteLeftOut(TForm1& form, const LeftOut& leftOut)
{
    return ask(form, QStringLiteral("LeftOutQuestion"), SaveReport::leftOut(form.DateiX, leftOut),
               {Overwrite}) == 0;
}

bool SaveWarnings::saveLossy(TForm1& form)
{
    const auto lossy = AddressFile::lossyCells(form.grid());
    // With no lossy cells the result is true at once and no box appears.
    return lossy.empty() ||
           ask(form, QStringLiteral("LossyQuestion"), SaveReport::lossyCells(form.grid(), lossy),
               {QStringLiteral("Trotzdem &speichern")}) == 0;
}

SaveWarnings::ChangedAnswer SaveWarnings::fileChanged(TForm1& form, const FileVersion& now,
                                                      bool existedAtLoad)
{
    // The cases follow the order of the captions: 0 overwrites, 1 saves a copy, and -1 lands in
    // the default.
    switch (ask(form, QStringLiteral("ChangedQuestion"),
                SaveReport::fileChanged(form.DateiX, now, existedAtLoad),
                {Overwrite, QStringLiteral("Als &Kopie speichern")})) {
    case 0:
        return ChangedAnswer::Overwrite;
    case 1:
        return ChangedAnswer::SaveCopy;
    default:
        return ChangedAnswer::Back;
    }
}

void SaveWarnings::copySaved(TForm1& form, const QString& copy)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ordalis"),
                    SaveReport::copySaved(form.DateiX, copy), QMessageBox::Ok, &form);
    box.setObjectName(QStringLiteral("CopySavedNote"));
    box.exec();
}
