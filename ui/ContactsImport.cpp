/*
 * Turns import sources into new rows of the form's grid. files() builds a plan from the paths and
 * the contacts already in the grid, then hands it to plan(), which can also be called directly
 * with a finished plan. plan() shows questionText() in a modal box and appends the chosen contacts
 * only after consent.
 */
#include "ContactsImport.h"

#include "AddressGrid.h"
#include "ContactCounts.h"
#include "GridContacts.h"
#include "ImportPlan.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

using namespace Qt::StringLiterals;

int ContactsImport::files(TForm1& form, const QStringList& paths)
{
    if (paths.isEmpty())
        return 0;
    return plan(form, ImportPlan::fromFiles(paths, GridContacts::all(form.grid())));
}

QString ContactsImport::questionText(const ImportPlan& plan)
{
    QStringList parts;
    for (const ImportPlan::File& file : plan.files()) {
        QStringList lines = ImportPlan::describe(file);
        const QString name = QFileInfo(file.summary.fileName).fileName();
        // An entry without a file name is shown as the clipboard.
        QString part = u"„"_s + (name.isEmpty() ? u"Zwischenablage"_s : name) + u"“:\n"_s;
        for (const QString& line : std::as_const(lines))
            part += u"    "_s + line + u'\n';
        parts.append(part);
    }
    // Each part already ends in a newline, so the joining one leaves a blank line between two
    // files.
    return parts.join(u'\n') + u"\nKontakte importieren?"_s;
}

int ContactsImport::plan(TForm1& form, const ImportPlan& plan)
{
    QMessageBox box(QMessageBox::Question, u"Ordalis"_s, questionText(plan), QMessageBox::NoButton,
                    &form);
    box.setObjectName(u"ImportQuestion"_s);
    auto* withDuplicates = new QCheckBox(u"Auch vorhandene Einträge übernehmen"_s, &box);
    box.setCheckBox(withDuplicates);
    QPushButton* import = box.addButton(u"Importieren"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    box.setDefaultButton(import);
    // Escape counts as cancel, and anything but the import button returns 0 with the grid
    // untouched.
    box.setEscapeButton(cancel);
    // A file that could not be read leaves only the message to confirm.
    import->setEnabled(plan.anyReadable());
    box.exec();
    if (box.clickedButton() != import)
        return 0;

    // This can be empty even after consent; the grid then stays as it is, but the status line
    // still reports 0.
    const QList<Contact> contacts = plan.contacts(withDuplicates->isChecked());
    AddressGrid& grid = form.grid();
    if (!contacts.isEmpty()) {
        const int first = GridContacts::append(grid, contacts);
        grid.setRow(first);
        const QModelIndex where = form.StringGrid->indexOf(1, first);
        if (where.isValid())
            form.StringGrid->scrollTo(where);
    }
    // After the row change, which writes the chosen entry's line.
    const qsizetype n = contacts.size();
    if (auto* line = form.StatusBar1->findChild<QLabel*>(u"SimpleText"_s))
        line->setText(ContactCounts::imported(n));
    return int(n);
}
