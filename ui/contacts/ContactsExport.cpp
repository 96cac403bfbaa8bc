/*
 * Asks for a target and a type, then converts the grid's contacts to that type and writes them.
 * The filter text is the link between dialog and format: the same strings fill the dialog and are
 * compared again after it closes. An exception while writing leaves the status text unchanged, as
 * that is set last.
 */
#include "ContactsExport.h"

#include "ContactCounts.h"
#include "ContactExport.h"
#include "GridContacts.h"
#include "MainWindow.h"
#include "SelectedRows.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void ContactsExport::run(MainWindow& window)
{
    const QString vcard = u"vCard (*.vcf)"_s;
    const QString outlook = u"vCard für Outlook (*.vcf)"_s;
    const QString csv = u"CSV für Excel und Serienbriefe (*.csv)"_s;

    QFileDialog dialog(&window.widget(), u"Kontakte exportieren"_s);
    dialog.setObjectName(u"ExportDialog"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({vcard, outlook, csv});
    // This matches the first filter; filterSelected changes it once the user picks another type.
    dialog.setDefaultSuffix(u"vcf"_s);
    dialog.setDirectory(QFileInfo(window.addressFile()).absolutePath());
    dialog.selectFile(u"Kontakte.vcf"_s);
    dialog.setLabelText(QFileDialog::LookIn, u"Suchen in:"_s);
    dialog.setLabelText(QFileDialog::FileName, u"Dateiname:"_s);
    dialog.setLabelText(QFileDialog::FileType, u"Dateityp:"_s);
    dialog.setLabelText(QFileDialog::Accept, u"Speichern"_s);
    dialog.setLabelText(QFileDialog::Reject, u"Abbrechen"_s);
    // The suffix follows the chosen type, as the name's end tells the type
    // to other programs.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, csv](const QString& filter) {
                         dialog.setDefaultSuffix(filter == csv ? u"csv"_s : u"vcf"_s);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;

    // The filter decides, not the file name, because both vCard types end in .vcf. A filter that
    // is neither CSV nor Outlook gives vCard 3.0.
    const QString filter = dialog.selectedNameFilter();
    const ContactExport::Format format = filter == csv       ? ContactExport::Format::CsvWindows1252
                                         : filter == outlook ? ContactExport::Format::VCard21
                                                             : ContactExport::Format::VCard30;
    // The selection is read after the dialog has closed. With three rows selected, three entries
    // go out; with one, the whole table does, whereas copying would take just that row.
    const std::vector<int> rows = SelectedRows::of(window.gridView());
    const QList<Contact> contacts = rows.size() > 1 ? GridContacts::rows(window.grid(), rows)
                                                    : GridContacts::all(window.grid());
    const QString path = dialog.selectedFiles().constFirst();
    ContactExport::writeFile(path, ContactExport::bytes(contacts, format));
    const qsizetype n = contacts.size();
    window.setStatusText(ContactCounts::exported(n));
}
