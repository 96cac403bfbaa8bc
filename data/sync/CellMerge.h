#pragma once

#include "CardPatch.h"
#include "FileForm.h"

// Brings together what an entry's cells say here and on the server, cell
// by cell, against what both said at the last sync. A cell changed on one
// side takes that side's text; changed on both to the same text, that
// text; changed on both to different texts, it is a conflict and keeps
// the text from here (the caller keeps the server's side elsewhere).
class CellMerge final
{
public:
    CellMerge() = delete;

    struct Result
    {
        Contact merged;
        CardPatch::Cells conflicts{};
        // The cells where `merged` differs from the server's, and from here.
        CardPatch::Cells toServer{};
        CardPatch::Cells toFile{};

        bool anyConflict() const;
        bool anyToServer() const;
        bool anyToFile() const;
    };

    // All texts in the address file's form; `base` the digests of the
    // cells at the last sync.
    static Result merge(const FileForm::Hashes& base, const Contact& here, const Contact& server);
    // The cells where `a` and `b` differ.
    static CardPatch::Cells differing(const Contact& a, const Contact& b);
};
