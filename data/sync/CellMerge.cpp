/*
 * Tells for each of the five cells which side changed since the last sync, by hashing both texts
 * and comparing them with the stored digests. The merged contact is then held against both inputs,
 * which gives the cells each side still has to take over.
 */
#include "CellMerge.h"

namespace {

bool any(const CardPatch::Cells& cells)
{
    for (const bool cell : cells) {
        if (cell)
            return true;
    }
    return false;
}

} // namespace

bool CellMerge::Result::anyConflict() const
{
    return any(conflicts);
}

bool CellMerge::Result::anyToServer() const
{
    return any(toServer);
}

bool CellMerge::Result::anyToFile() const
{
    return any(toFile);
}

CardPatch::Cells CellMerge::differing(const Contact& a, const Contact& b)
{
    CardPatch::Cells cells{};
    for (size_t c = 0; c < 5; ++c)
        cells[c] = a.*FileForm::Cells[c] != b.*FileForm::Cells[c];
    return cells;
}

CellMerge::Result CellMerge::merge(const FileForm::Hashes& base, const Contact& here,
                                   const Contact& server)
{
    Result result;
    for (size_t c = 0; c < 5; ++c) {
        const QString& mine = here.*FileForm::Cells[c];
        const QString& theirs = server.*FileForm::Cells[c];
        // The base holds digests, not texts, so a change can be noticed but the old text cannot be
        // shown.
        const bool changedHere = FileForm::hash(mine) != base[c];
        const bool changedThere = FileForm::hash(theirs) != base[c];
        QString& merged = result.merged.*FileForm::Cells[c];
        if (changedThere && !changedHere) {
            merged = theirs;
        } else {
            // Base A, B here and C there keeps B as a conflict; B on both sides is none.
            merged = mine;
            result.conflicts[c] = changedHere && changedThere && mine != theirs;
        }
    }
    result.toServer = differing(result.merged, server);
    result.toFile = differing(result.merged, here);
    return result;
}
