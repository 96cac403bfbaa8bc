/*
 * Holds an address file in a temporary folder, a sync status for it and an in-memory server, so
 * that a suite can change either side, run a sync and compare the results. Changes here go through
 * a whole new file or a window edit, those there straight into the book without an etag, and the
 * sync runs on the same file and book. Both sides are read back as contacts in the file's form,
 * which makes them comparable once sorted. The constructor writes the status alone, so a suite
 * fills the table itself.
 */
#pragma once

#include "AddressFile.h"
#include "AddressGrid.h"
#include "CardPatch.h"
#include "FileSync.h"
#include "GridContacts.h"
#include "MemoryBook.h"
#include "SyncStatusFile.h"
#include "SyncTracking.h"
#include "UserError.h"
#include "WindowEdit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(Contact)

namespace QTest {
// QCOMPARE calls this for its failure message and frees the result with delete[], which is why it
// must come from qstrdup.
template<>
inline char* toString(const Contact& contact)
{
    QString text = contact.name + u'|' + contact.telefon + u'|' + contact.adresse + u'|' +
                   contact.geburtstag + u'|' + contact.info;
    // Keeps a failure message on one line: an address of "Weg 1", CR LF, "Berlin" prints as "Weg
    // 1\nBerlin".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

// An address file with a sync account, a server in memory, and the ways
// both sides change: what the sync suites share.
class SyncFixture final
{
public:
    SyncFixture()
    {
        m_file = m_dir.filePath(QStringLiteral("Ordalis.tamru"));
        SyncStatus status;
        // The collection's path is the one MemoryBook puts before every href it makes.
        status.account = {QStringLiteral("https://dav.example.org/"), QStringLiteral("anna"),
                          QStringLiteral("https://dav.example.org/adressbuch/"),
                          QStringLiteral("Kontakte"), QString()};
        SyncStatusFile::write(m_file, status);
    }

    const QString& file() const { return m_file; }
    MemoryBook book;

    // --- here ----------------------------------------------------------------

    void writeRows(const QList<Contact>& rows)
    {
        AddressGrid grid;
        grid.setColCount(AddressFile::ColCountX);
        // Row 0 alone, for the header; the entries are appended below it.
        grid.setRowCount(1);
        GridContacts::writeHeader(grid);
        GridContacts::append(grid, rows);
        // As another editor writes it: no status follows.
        QFile::remove(m_file);
        AddressFile::SaveStringGridToFile(grid, m_file);
        QFile::remove(m_file + QStringLiteral(".bak"));
    }

    QList<Contact> rows() const
    {
        AddressGrid grid;
        // Without a file the grid stays as constructed, so a missing table is read as such instead
        // of ending in a load error.
        if (AddressFile::FileExists(m_file))
            AddressFile::LoadStringGridFromFile(grid, m_file);
        return GridContacts::all(grid);
    }

    // Changes the table as the window does, and saves it with "Ja".
    void inWindow(const std::function<void(AddressGrid&)>& edit)
    {
        WindowEdit::apply(m_file, edit);
    }

    static int rowNamed(const AddressGrid& grid, const QString& name)
    {
        // Starts below the header. The first of several equal names wins, and -1 means that none
        // matched.
        for (int row = 1; row < grid.RowCount(); ++row) {
            if (grid.Cells(1, row) == name)
                return row;
        }
        return -1;
    }
    static void setCell(AddressGrid& grid, const QString& name, int col, const QString& text)
    {
        const int row = rowNamed(grid, name);
        // A failed check returns from this helper before anything is written to row -1, but the
        // calling test runs on.
        QVERIFY2(row > 0, qPrintable(name));
        grid.setCells(col, row, text);
    }
    static void emptyRow(AddressGrid& grid, const QString& name)
    {
        const int row = rowNamed(grid, name);
        QVERIFY2(row > 0, qPrintable(name));
        // Clears the five cells of the entry and leaves the row itself and column 0 in place.
        for (int c = 1; c <= 5; ++c)
            grid.setCells(c, row, QString());
    }

    // --- there ---------------------------------------------------------------

    // The server's cards as entries, in the file's form.
    QList<Contact> serverContacts() const
    {
        QList<Contact> contacts;
        // The hrefs come in key order, not in the table's, hence sorted() before a comparison.
        for (const QString& href : book.hrefs())
            contacts.append(CardPatch::read(book.card(href)));
        return contacts;
    }
    QString hrefOf(const QString& name) const
    {
        for (const QString& href : book.hrefs()) {
            // Compares the name as the file would hold it: a card for "Łukasiewicz" is found under
            // "Lukasiewicz".
            if (CardPatch::read(book.card(href)).name == name)
                return href;
        }
        return {};
    }
    // A phone edits a card: one cell of it, in the server's own text.
    void editOnServer(const QString& name, int cell, const QString& text)
    {
        const QString href = hrefOf(name);
        QVERIFY2(!href.isEmpty(), qPrintable(name));
        Contact contact = CardPatch::read(book.card(href));
        // Cells count from 0 for the name, one less than the grid's columns: the phone is cell 1
        // here and column 1 + 1 in the grid.
        contact.*FileForm::Cells[cell] = text;
        CardPatch::Cells changed{};
        changed[size_t(cell)] = true;
        // put() adds the path itself, so it is cut off first: "/adressbuch/a.vcf" goes in as
        // "a.vcf". The write gives the card a new etag and a log entry, by which a sync can notice
        // it.
        book.put(href.sliced(QStringView(MemoryBook::Path).size()),
                 CardPatch::patched(book.card(href), contact, changed));
    }

    // --- the sync ------------------------------------------------------------

    // The summary, or the error's text.
    struct Outcome
    {
        // Stays false when the sync threw; the summary is then the default one and only the error
        // counts.
        bool ok = false;
        SyncSummary summary;
        QString error;
    };
    Outcome sync(bool force = false)
    {
        Outcome outcome;
        try {
            outcome.summary = FileSync::run(m_file, book, force);
            outcome.ok = true;
        } catch (const UserError& error) {
            // Only errors meant for the user become an outcome; any other exception leaves sync()
            // and fails the test.
            outcome.error = error.text();
        }
        return outcome;
    }

    QByteArray fileBytes() const { return read(m_file); }
    QByteArray statusBytes() const { return read(SyncStatusFile::pathFor(m_file)); }

    static QList<Contact> sorted(QList<Contact> contacts)
    {
        // Orders by all five cells, so equal sets give equal lists; duplicates stay and must match
        // in number.
        std::sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
            return std::tie(a.name, a.telefon, a.adresse, a.geburtstag, a.info) <
                   std::tie(b.name, b.telefon, b.adresse, b.geburtstag, b.info);
        });
        return contacts;
    }

private:
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    QString m_file;
};

// Both sides hold the same entries.
#define QCOMPARE_SIDES(fixture)                                                                    \
    QCOMPARE(SyncFixture::sorted((fixture).rows()), SyncFixture::sorted((fixture).serverContacts()))
