/*
 * Moves contacts between the grid and the system clipboard. Copying turns the chosen rows into
 * contacts and offers them in all three forms at once; pasting takes one form and queues its bytes
 * in ContactsImport, where they are read like a file.
 */
#include "ContactsClipboard.h"

#include "AddressGrid.h"
#include "ContactExport.h"
#include "ContactsImport.h"
#include "GridContacts.h"
#include "MainWindow.h"
#include "SelectedRows.h"
#include "SpreadsheetText.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace {

const QString VCardMime = u"text/vcard"_s;
const QString CsvMime = u"text/csv"_s;

QString spreadsheetCell(QString text)
{
    // CR LF goes first as a pair, so "a\r\nb" becomes "a b"; the loop alone would leave two
    // spaces.
    text.replace(u"\r\n"_s, u" "_s);
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return SpreadsheetText::guarded(text);
}

} // namespace

QByteArray ContactsClipboard::tabSeparated(const QList<Contact>& contacts)
{
    QString text;
    for (const Contact& contact : contacts) {
        text += spreadsheetCell(contact.name) + u'\t' + spreadsheetCell(contact.telefon) + u'\t' +
                spreadsheetCell(contact.adresse) + u'\t' + spreadsheetCell(contact.geburtstag) +
                u'\t' + spreadsheetCell(contact.info) + u'\n';
    }
    return text.toUtf8();
}

QMimeData* ContactsClipboard::mimeData(const QList<Contact>& contacts)
{
    auto* data = new QMimeData;
    data->setData(VCardMime, ContactExport::bytes(contacts, ContactExport::Format::VCard30));
    data->setData(CsvMime, ContactExport::bytes(contacts, ContactExport::Format::CsvUtf8));
    data->setText(QString::fromUtf8(tabSeparated(contacts)));
    return data;
}

void ContactsClipboard::copy(MainWindow& window)
{
    std::vector<int> rows = SelectedRows::of(window.gridView());
    if (rows.empty())
        rows.push_back(window.grid().Row());
    // Without contacts the function returns before touching the clipboard, so its old content
    // stays.
    const QList<Contact> contacts = GridContacts::rows(window.grid(), rows);
    if (contacts.isEmpty())
        return;
    // The clipboard takes ownership of the QMimeData, so nothing here deletes it.
    QApplication::clipboard()->setMimeData(mimeData(contacts));
}

void ContactsClipboard::paste(ContactsImport& import)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // A copy made here carries all three forms, and the vCard wins. Plain text gets a name without
    // a suffix, since its kind is not known.
    if (data->hasFormat(VCardMime))
        import.clipboard(data->data(VCardMime), u"clipboard.vcf"_s);
    else if (data->hasFormat(CsvMime))
        import.clipboard(data->data(CsvMime), u"clipboard.csv"_s);
    else if (data->hasText())
        import.clipboard(data->text().toUtf8(), u"clipboard"_s);
}
