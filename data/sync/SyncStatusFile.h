#pragma once

#include "SyncStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The sync status as a side file of the address file, "<file>.sync" beside
// it (in the state folder where the folder takes no new files, like the
// other side files): private to the user (0600), replaced whole by rename,
// never holding a secret.
//
// The format is lines of words, each word percent-encoded UTF-8 ("-" for
// an empty one), ended by a line that carries a digest of all before it:
//
//   Ordalis-Abgleich 1
//   konto <server> <user> <book URL> <book name> <pinned SHA-256>
//   stand <file digest> <token> <number of contacts>
//   k <uid> <href> <etag> <row | G | ?> <5 synced hashes> [<5 saved hashes>]
//   …
//   ende <digest>
//
// The reader forgives line ends with CR and blank lines, and nothing else:
// a status that is damaged in any way is reported, never read as a status
// without contacts, which would upload or delete the whole book.
class SyncStatusFile final
{
public:
    SyncStatusFile() = delete;

    // Where the status of `addressFile` is, or would be written now.
    static QString pathFor(const QString& addressFile);

    // nullopt when there is none (no account); throws UserError when it
    // cannot be read or is damaged.
    static std::optional<SyncStatus> read(const QString& addressFile);
    // Its bytes as they stand, unread; nullopt when there is none.
    static std::optional<QByteArray> bytes(const QString& addressFile);
    // Throws FileError; the earlier status stays whole on any failure.
    // Returns the bytes written.
    static QByteArray write(const QString& addressFile, const SyncStatus& status);
    // Removes the status wherever it lies; throws FileError.
    static void remove(const QString& addressFile);

    static QByteArray serialized(const SyncStatus& status);
    // Throws UserError naming `path` and the line for bytes that are no
    // status this program wrote.
    static SyncStatus parsed(QByteArrayView bytes, const QString& path);

    static constexpr char16_t Suffix[] = u".sync";
};
