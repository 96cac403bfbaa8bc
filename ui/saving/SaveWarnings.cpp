/*
 * Puts the questions that can stop or redirect a save. The functions that ask share one modal
 * helper, which returns the position of the chosen caption, and turn that number into a yes or no
 * or a ChangedAnswer. The texts come from SaveReport; nothing is written here, so acting on the
 * answer is the caller's part.
 */
#include "SaveWarnings.h"

#include "AddressFile.h"
#include "MainWindow.h"
#include "SaveReport.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Returns the index of the chosen answer among `proceed`, or -1 for going
// back.
int ask(MainWindow& window, const QString& name, const QString& text, const QStringList& proceed)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ordalis"), text, QMessageBox::NoButton,
                    &window.widget());
    box.setObjectName(name);
    // Filled in the order of `proceed`, so a button's position here is also its caption's index.
    QList<QPushButton*> answers;
    for (const QString& caption : proceed)
        answers << box.addButton(caption, QMessageBox::AcceptRole);
    QPushButton* back = box.addButton(QStringLiteral("&Zurück"), QMessageBox::RejectRole);
    // Going back is the safe answer and the one Enter gives.
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    // `back` is not in the list, so indexOf gives -1 for it; with two captions the result is 0, 1
    // or -1.
    return int(answers.indexOf(box.clickedButton()));
}

const QString Overwrite = QStringLiteral("&Überschreiben");

} // namespace

bool SaveWarnings::overwriteUnread(MainWindow& window)
{
    return ask(window, QStringLiteral("FailedLoadQuestion"),
               SaveReport::failedLoad(window.addressFile()), {Overwrite}) == 0;
}

bool SaveWarnings::overwriteLeftOut(MainWindow& window, const LeftOut& leftOut)
{
    return ask(window, QStringLiteral("LeftOutQuestion"),
               SaveReport::leftOut(window.addressFile(), leftOut), {Overwrite}) == 0;
}

bool SaveWarnings::saveLossy(MainWindow& window)
{
    const auto lossy = AddressFile::lossyCells(window.grid());
    // Without lossy cells this is true at once and no box appears; otherwise only the one
    // proceeding button, index 0, gives true.
    return lossy.empty() || ask(window, QStringLiteral("LossyQuestion"),
                                SaveReport::lossyCells(window.grid(), lossy),
                                {QStringLiteral("Trotzdem &speichern")}) == 0;
}

SaveWarnings::ChangedAnswer SaveWarnings::fileChanged(MainWindow& window, const FileVersion& now,
                                                      bool existedAtLoad)
{
    // The case numbers follow the order of the captions passed here: reordering them without the
    // cases would swap overwriting and saving a copy.
    switch (ask(window, QStringLiteral("ChangedQuestion"),
                SaveReport::fileChanged(window.addressFile(), now, existedAtLoad),
                {Overwrite, QStringLiteral("Als &Kopie speichern")})) {
    case 0:
        return ChangedAnswer::Overwrite;
    case 1:
        return ChangedAnswer::SaveCopy;
    // Takes the -1 of going back.
    default:
        return ChangedAnswer::Back;
    }
}

void SaveWarnings::copySaved(MainWindow& window, const QString& copy)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ordalis"),
                    SaveReport::copySaved(window.addressFile(), copy), QMessageBox::Ok,
                    &window.widget());
    box.setObjectName(QStringLiteral("CopySavedNote"));
    box.exec();
}
