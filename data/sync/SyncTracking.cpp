/*
 * Loads the sync status that belongs to an address file, ties its records to the table's rows and
 * writes them back around a save. The digest of the file's content picks the state to start from.
 * saving() must come before saved(), which relies on the digest and the pending state left by it;
 * unchanged() runs both for a file that was not replaced. Records and token are handed out by
 * reference, so inStep() finds changes by comparing them with what was last written.
 */
#include "SyncTracking.h"

#include "AddressGrid.h"
#include "LoadResult.h"
#include "RowIdentity.h"
#include "SyncStatusFile.h"
#include "UserError.h"

// Members are initialised in the order the class declares them, so m_status parses the bytes
// before m_readBytes moves them away.
SyncTracking::SyncTracking(const QString& fileName, QByteArray bytes)
    : m_fileName(fileName)
    , m_status(SyncStatusFile::parsed(bytes, SyncStatusFile::pathFor(fileName)))
    , m_readBytes(std::move(bytes))
{}

std::unique_ptr<SyncTracking> SyncTracking::afterLoad(AddressGrid& grid, const QString& fileName,
                                                      const LoadResult& loaded)
{
    try {
        std::unique_ptr<SyncTracking> tracking = afterLoadOrThrow(grid, fileName, loaded);
        if (tracking)
            tracking->m_strict = false;
        return tracking;
    } catch (const UserError&) {
        // Without a tracking object there are no records left for row tags to point to.
        grid.clearRowTags();
        return nullptr;
    }
}

std::unique_ptr<SyncTracking>
SyncTracking::afterLoadOrThrow(AddressGrid& grid, const QString& fileName, const LoadResult& loaded)
{
    std::optional<QByteArray> bytes = SyncStatusFile::bytes(fileName);
    if (!bytes)
        return nullptr;
    std::unique_ptr<SyncTracking> tracking(new SyncTracking(fileName, std::move(*bytes)));
    if (loaded.version.exists() && loaded.version.hasDigest())
        tracking->m_fileDigest = loaded.version.digest();
    const SyncState* same =
        tracking->m_fileDigest ? tracking->m_status.stateFor(*tracking->m_fileDigest) : nullptr;
    // With states for digests 7 and 9, a file of digest 9 gets its own state; a file of digest 5,
    // or one without a digest, gets the fallback.
    const SyncState* state = same ? same : tracking->m_status.fallbackState();
    if (state) {
        tracking->m_old = *state;
        tracking->m_token = state->token;
        tracking->m_records = RowIdentity::attach(grid, state->records, same != nullptr);
        // Two states on disk mean the second write of a save is still due. m_written then stays
        // empty, so unchanged() writes the status again.
        if (same && tracking->m_status.states.size() == 1)
            tracking->m_written.emplace(tracking->m_records, tracking->m_token);
    }
    return tracking;
}

void SyncTracking::write(std::vector<SyncState> states)
{
    // Someone else's status since the load (a second copy of the program):
    // this table's rows no longer tell its contacts.
    if (SyncStatusFile::bytes(m_fileName) != m_readBytes)
        throw UserError(QStringLiteral("Die Abgleichsdatei wurde während der Arbeit verändert: ") +
                        SyncStatusFile::pathFor(m_fileName));
    // Members change only after the write has succeeded; if it throws, m_readBytes and m_status
    // still describe the earlier status.
    SyncStatus status{m_status.account, std::move(states)};
    m_readBytes = SyncStatusFile::write(m_fileName, status);
    m_status = std::move(status);
}

void SyncTracking::writeSaving(const AddressGrid& grid, std::uint64_t digest)
{
    m_pending = SyncState{digest, m_token, RowIdentity::placed(grid, m_records)};
    std::vector<SyncState> states{*m_pending};
    // An old state of digest 7 and a new one of 9 are both written; if both are 7, the new one
    // replaces the old.
    if (m_old && m_old->fileDigest != digest)
        states.push_back(*m_old);
    write(std::move(states));
}

void SyncTracking::saving(const AddressGrid& grid, std::uint64_t digest)
{
    m_pending.reset();
    m_written.reset();
    // Kept even when nothing is written below, because saved() takes it as the file's digest in
    // every case.
    m_savingDigest = digest;
    // Never synced: nothing to keep in step.
    if (m_broken || (!m_old && m_records.empty()))
        return;
    if (m_strict) {
        writeSaving(grid, digest);
        return;
    }
    try {
        writeSaving(grid, digest);
    } catch (const UserError&) {
        // From here on saving() leaves the status file alone, and without a pending state saved()
        // does too.
        m_broken = true;
        m_pending.reset();
    }
}

void SyncTracking::saved()
{
    // The file is the saved one now: a later sync that changes nothing
    // writes its state for this content.
    m_fileDigest = m_savingDigest;
    if (!m_pending)
        return;
    try {
        write({*m_pending});
    } catch (const UserError&) {
        // Both states are on disk, and the file's digest picks its own.
        if (m_strict)
            throw;
        m_broken = true;
    }
    m_old = std::move(m_pending);
    // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
    m_pending.reset();
    if (m_broken)
        m_written.reset();
    else
        m_written.emplace(m_records, m_token);
}

void SyncTracking::unchanged(const AddressGrid& grid)
{
    if (!m_fileDigest)
        return;
    if (inStep())
        return;
    saving(grid, *m_fileDigest);
    saved();
}

bool SyncTracking::inStep() const
{
    return m_written && m_written->first == m_records && m_written->second == m_token;
}

std::unique_ptr<SyncTracking> SyncTracking::detached() const
{
    // The copy constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<SyncTracking>(new SyncTracking(*this));
}

// Takes over what concerns the status on disk, but leaves m_records and m_token as this object
// holds them.
void SyncTracking::takeOver(SyncTracking&& save)
{
    m_status = std::move(save.m_status);
    m_readBytes = std::move(save.m_readBytes);
    m_old = std::move(save.m_old);
    m_pending.reset();
    m_broken = save.m_broken;
    m_fileDigest = save.m_fileDigest;
    m_written = std::move(save.m_written);
}
