#pragma once

#include "RemoteBook.h"

#include <QString>

// An address book that is a folder of vCard files, one card a file, as
// vdirsyncer and khard keep them: the other side of a sync set up with a
// file: address. A card's href is its file name and its etag a digest of
// its bytes. A new card takes its name only where none stands (a link,
// which the file system refuses for a taken name); a change or removal
// happens only over the bytes last seen, under a lock on the folder that
// other copies of this program respect.
class FolderBook final : public RemoteBook
{
public:
    // Throws FileError unless `folder` is a folder that can be read.
    explicit FolderBook(const QString& folder);

    Changes changesSince(const QString& token) override;
    QList<Card> fetch(const QStringList& hrefs) override;
    Written create(const QString& name, const QByteArray& vcard) override;
    Written update(const QString& href, const QString& etag, const QByteArray& vcard) override;
    Written remove(const QString& href, const QString& etag) override;

    // Whether a file name is one a card can have here.
    static bool isCardName(const QString& name);

private:
    QString pathOf(const QString& href) const;
    QByteArray writeTemporary(const QByteArray& vcard) const;

    QString m_folder;
};
