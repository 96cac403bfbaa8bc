#include "SaveWarnings.h"

#include "AddressFile.h"
#include "SaveReport.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

bool ask(TForm1& form, const QString& name, const QString& text, const QString& proceed)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ordalis"), text, QMessageBox::NoButton,
                    &form);
    box.setObjectName(name);
    QPushButton* go = box.addButton(proceed, QMessageBox::AcceptRole);
    QPushButton* back = box.addButton(QStringLiteral("&Zurück"), QMessageBox::RejectRole);
    // Going back is the safe answer and the one Enter gives.
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == go;
}

} // namespace

bool SaveWarnings::confirmSave(TForm1& form)
{
    if (form.loadFailed() &&
        !ask(form, QStringLiteral("FailedLoadQuestion"), SaveReport::failedLoad(form.DateiX),
             QStringLiteral("&Überschreiben")))
        return false;

    const auto lossy = AddressFile::lossyCells(form.grid());
    if (!lossy.empty() &&
        !ask(form, QStringLiteral("LossyQuestion"), SaveReport::lossyCells(form.grid(), lossy),
             QStringLiteral("Trotzdem &speichern")))
        return false;
    return true;
}
