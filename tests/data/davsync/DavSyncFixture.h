#pragma once

#include "AddressFile.h"
#include "AddressGrid.h"
#include "CardDavAccount.h"
#include "CardPatch.h"
#include "DavProxy.h"
#include "FileSync.h"
#include "GridContacts.h"
#include "PhoneClient.h"
#include "RadicaleServer.h"
#include "RemoteBook.h"
#include "SyncStatusFile.h"
#include "SyncTracking.h"
#include "UserError.h"
#include "WindowEdit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// One address book on the suite's Radicale, synced through a proxy that
// counts what reaches the server, with an address file whose account
// names it; a phone changes the book behind Ordalis's back.
//
// Entries are written as "Name|Telefon|Adresse|Geburtstag|Info", "\n" for
// a line break inside a cell.
class DavSyncFixture final
{
public:
    DavSyncFixture(RadicaleServer& server, DavProxy& proxy, PhoneClient& phone, const QString& book)
        : m_server(server)
        , m_proxy(proxy)
        , m_phone(phone)
        , m_book(book)
    {
        m_file = m_dir.filePath(QStringLiteral("Ordalis.tamru"));
        QVERIFY(m_phone.makeBook(m_book, QStringLiteral("Kontakte")).ok());
        m_account = {m_proxy.url().toString(), m_server.user(), m_proxy.url(m_book).toString(),
                     QStringLiteral("Kontakte"), QString()};
        SyncStatusFile::write(m_file, SyncStatus{m_account, {}});
    }

    const QString& file() const { return m_file; }
    const QString& book() const { return m_book; }
    const SyncAccount& account() const { return m_account; }

    static Contact contact(const QString& cells)
    {
        QStringList parts = cells.split(u'|');
        while (parts.size() < 5)
            parts.append(QString());
        for (QString& part : parts)
            part.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        return Contact{parts[0], parts[1], parts[2], parts[3], parts[4]};
    }
    static QString cells(const Contact& contact)
    {
        QString text = QStringList{contact.name, contact.telefon, contact.adresse,
                                   contact.geburtstag, contact.info}
                           .join(u'|');
        while (text.endsWith(u'|'))
            text.chop(1);
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    }

    // --- here ----------------------------------------------------------------

    // As another editor writes the file: no status follows.
    void writeRows(const QStringList& rows)
    {
        AddressGrid grid;
        grid.setColCount(AddressFile::ColCountX);
        grid.setRowCount(1);
        GridContacts::writeHeader(grid);
        QList<Contact> contacts;
        for (const QString& row : rows)
            contacts.append(contact(row));
        GridContacts::append(grid, contacts);
        QFile::remove(m_file);
        AddressFile::SaveStringGridToFile(grid, m_file);
        QFile::remove(m_file + QStringLiteral(".bak"));
    }

    // The file's entries, sorted.
    QStringList rows() const
    {
        AddressGrid grid;
        if (AddressFile::FileExists(m_file))
            AddressFile::LoadStringGridFromFile(grid, m_file);
        QStringList list;
        for (const Contact& entry : GridContacts::all(grid))
            list.append(cells(entry));
        list.sort();
        return list;
    }

    // Changes the table as the window does, and saves it with "Ja".
    void inWindow(const std::function<void(AddressGrid&)>& edit)
    {
        WindowEdit::apply(m_file, edit);
    }

    // "Name.N=text" sets cell N (1 name … 5 info), "-Name" empties the
    // entry's row, "+cells" adds one at the end.
    void changeHere(const QStringList& changes)
    {
        if (changes.isEmpty())
            return;
        inWindow([&](AddressGrid& grid) {
            for (const QString& change : changes) {
                if (change.startsWith(u'+')) {
                    GridContacts::append(grid, {contact(change.sliced(1))});
                    continue;
                }
                const bool remove = change.startsWith(u'-');
                const qsizetype dot = change.indexOf(u'.');
                const QString name = remove ? change.sliced(1) : change.first(dot);
                const int row = rowNamed(grid, name);
                QVERIFY2(row > 0, qPrintable(name));
                for (int c = 1; c <= 5; ++c) {
                    if (remove)
                        grid.setCells(c, row, QString());
                    else if (c == change.sliced(dot + 1, 1).toInt())
                        grid.setCells(c, row, change.sliced(dot + 3));
                }
            }
        });
    }

    static int rowNamed(const AddressGrid& grid, const QString& name)
    {
        for (int row = 1; row < grid.RowCount(); ++row) {
            if (grid.Cells(1, row) == name)
                return row;
        }
        return -1;
    }

    // --- there ---------------------------------------------------------------

    // Where Radicale keeps the book's cards, one file each.
    QString storage() const
    {
        return m_server.storageFolder() + QStringLiteral("/collection-root") + m_book;
    }
    // File name -> bytes of every card in the book.
    QMap<QString, QByteArray> cardFiles() const
    {
        QMap<QString, QByteArray> cards;
        for (const QString& name : QDir(storage()).entryList(QDir::Files)) {
            QFile file(storage() + name);
            if (file.open(QIODevice::ReadOnly))
                cards.insert(name, file.readAll());
        }
        return cards;
    }
    // The book's cards as entries, sorted.
    QStringList cards() const
    {
        QStringList list;
        for (const QByteArray& card : cardFiles())
            list.append(cells(CardPatch::read(card)));
        list.sort();
        return list;
    }
    // The path of the card whose entry has this name, as the phone names it.
    QString hrefOf(const QString& name) const
    {
        const QMap<QString, QByteArray> cards = cardFiles();
        for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
            if (CardPatch::read(it.value()).name == name)
                return m_book + it.key();
        }
        return {};
    }
    QByteArray cardOf(const QString& name) const { return m_phone.get(hrefOf(name)); }

    // The phone's edits: "Name.N=text" changes the cell's properties in
    // the card, "-Name" removes the card, "+cells" adds one.
    void changeOnServer(const QStringList& changes)
    {
        for (const QString& change : changes) {
            if (change.startsWith(u'+')) {
                const Contact added = contact(change.sliced(1));
                const QString uid = QStringLiteral("phone-") + QString::number(++m_added);
                QVERIFY(m_phone
                            .put(m_book + uid + QStringLiteral(".vcf"),
                                 CardPatch::fresh(added, uid), true)
                            .ok());
                continue;
            }
            if (change.startsWith(u'-')) {
                const QString href = hrefOf(change.sliced(1));
                QVERIFY2(!href.isEmpty(), qPrintable(change));
                QVERIFY(m_phone.remove(href).ok());
                continue;
            }
            const qsizetype dot = change.indexOf(u'.');
            const QString href = hrefOf(change.first(dot));
            QVERIFY2(!href.isEmpty(), qPrintable(change));
            const QByteArray card = m_phone.get(href);
            Contact edited = CardPatch::read(card);
            const int cell = change.sliced(dot + 1, 1).toInt() - 1;
            edited.*FileForm::Cells[cell] = change.sliced(dot + 3);
            CardPatch::Cells changed{};
            changed[size_t(cell)] = true;
            QVERIFY(m_phone.put(href, CardPatch::patched(card, edited, changed)).ok());
        }
    }

    // --- the sync ------------------------------------------------------------

    struct Outcome
    {
        bool ok = false;
        SyncSummary summary;
        QString error;
    };
    // One sync, as `--sync` runs it; `wrap` may put a book of its own around
    // the server's. The proxy's record starts anew with it.
    Outcome
    sync(bool force = false,
         const std::function<std::unique_ptr<RemoteBook>(std::unique_ptr<RemoteBook>)>& wrap = {})
    {
        Outcome outcome;
        m_proxy.clear();
        try {
            std::unique_ptr<RemoteBook> remote =
                CardDavAccount::open(m_account, m_server.password());
            if (wrap)
                remote = wrap(std::move(remote));
            outcome.summary = FileSync::run(m_file, *remote, force);
            outcome.ok = true;
        } catch (const UserError& error) {
            outcome.error = error.text();
        }
        return outcome;
    }

    // The requests of the last sync that reached the book, by method.
    int requests(const QString& method) const
    {
        int count = 0;
        for (const QJsonObject& request : m_proxy.requests(method)) {
            if (request.value(QStringLiteral("path")).toString().startsWith(m_book))
                ++count;
        }
        return count;
    }
    // PUTs and DELETEs.
    int writes() const
    {
        return requests(QStringLiteral("PUT")) + requests(QStringLiteral("DELETE"));
    }

    QByteArray fileBytes() const { return read(m_file); }
    QByteArray statusBytes() const { return read(SyncStatusFile::pathFor(m_file)); }

private:
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    RadicaleServer& m_server;
    DavProxy& m_proxy;
    PhoneClient& m_phone;
    QString m_book;
    QTemporaryDir m_dir;
    QString m_file;
    SyncAccount m_account;
    int m_added = 0;
};
