#pragma once

#include "ChildRun.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

struct Contact;

// vdirsyncer as the peer of the sync measurement: a configuration of its
// own with two pairs, each a filesystem storage (a folder of .vcf files,
// one card each) and a CardDAV address book on the same server:
// "hoch" a folder of the entries with an empty book, "runter" an empty
// folder with a book that holds them.
class VdirsyncerPeer final
{
public:
    struct Book
    {
        QUrl url;
        QString user;
        QString password;
    };

    // Writes the folders and the configuration below `folder`; `entries`
    // are the cards of the folder that goes up.
    VdirsyncerPeer(const QString& folder, const QList<Contact>& entries, const Book& empty,
                   const Book& full);

    // `vdirsyncer discover` for a pair, untimed work before its first sync.
    void discover(const QString& pair) const;
    ChildRun sync(const QString& pair) const;

    // The folder of the pair's cards.
    QString cards(const QString& pair) const;
    // Forgets that the pair was ever synced and empties its folder: the
    // next sync is a first sync down.
    void forget(const QString& pair) const;

private:
    QString m_folder;
    QString m_config;
};
