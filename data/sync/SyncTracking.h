#pragma once

#include "SyncStatus.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AddressGrid;
struct LoadResult;

// Keeps the sync status in step with the address file while Ordalis holds
// the file: after the load it tags each row with its contact, and around
// every save it writes the status so that it never claims what the file
// does not hold. Without an account there is none, and nothing of this
// happens.
//
// A save writes the status twice: before the file is replaced, with the
// state for the file as it is and the state for the file as it is about to
// be, each under the digest of its bytes; after it, with the new state
// alone. Whichever file a crash leaves, the status has its state.
class SyncTracking final
{
public:
    // For the saves of the window and of an import: nullptr when the
    // address file has no account, or when its status cannot be read (it
    // stays as it is; the sync itself reports it). A status that cannot be
    // written never stops the save: it then stays as it was, for the file
    // as it was, and the next sync finds the rows by their content.
    static std::unique_ptr<SyncTracking> afterLoad(AddressGrid& grid, const QString& fileName,
                                                   const LoadResult& loaded);
    // For the sync, which must not go on without its status: a status that
    // cannot be read throws UserError, and so does a failed write.
    static std::unique_ptr<SyncTracking>
    afterLoadOrThrow(AddressGrid& grid, const QString& fileName, const LoadResult& loaded);

    // Before the save replaces the file with content of `digest`.
    void saving(const AddressGrid& grid, std::uint64_t digest);
    // After the save: only the new state stays.
    void saved();
    // The file stayed as it was loaded (nothing to save): the new state
    // is written for it directly.
    void unchanged(const AddressGrid& grid);
    // Whether the status on disk holds the records and the token as they
    // are now, for the file as it is: unchanged() then writes nothing.
    bool inStep() const;

    // A copy that a save in another thread writes the status with, while
    // this one stays with the window; takeOver() then takes what the copy
    // wrote, whether its save succeeded or not.
    std::unique_ptr<SyncTracking> detached() const;
    void takeOver(SyncTracking&& save);

    const SyncAccount& account() const noexcept { return m_status.account; }
    // Whether a sync ever finished for this account.
    bool synced() const noexcept { return m_old.has_value(); }
    // The state the file was loaded with: its records, whose tags the
    // rows carry, and the server's token.
    std::vector<SyncRecord>& records() noexcept { return m_records; }
    QString& token() noexcept { return m_token; }
    // The digest of the file as loaded or last saved; nullopt when there
    // was none.
    std::optional<std::uint64_t> fileDigest() const noexcept { return m_fileDigest; }

private:
    SyncTracking(const QString& fileName, QByteArray bytes);
    SyncTracking(const SyncTracking&) = default;
    void write(std::vector<SyncState> states);
    void writeSaving(const AddressGrid& grid, std::uint64_t digest);

    QString m_fileName;
    SyncStatus m_status;
    std::optional<std::uint64_t> m_fileDigest;
    std::optional<std::uint64_t> m_savingDigest;
    // The state on disk for the file as loaded (or the one to fall back on).
    std::optional<SyncState> m_old;
    std::vector<SyncRecord> m_records;
    QString m_token;
    std::optional<SyncState> m_pending;
    // What the status file held when read: a status changed meanwhile is
    // not overwritten with rows that no longer fit it.
    QByteArray m_readBytes;
    bool m_strict = true;
    bool m_broken = false;
    // The records and token the status on disk holds for the file as it
    // is: a sync that changed neither writes nothing.
    std::optional<std::pair<std::vector<SyncRecord>, QString>> m_written;
};
