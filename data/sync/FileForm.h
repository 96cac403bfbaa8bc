#pragma once

#include "Contact.h"

#include <array>
#include <cstdint>

// An entry's five cells as the address file gives them back after a save
// and a load: Windows-1252 with look-alikes for what it lacks, and the
// backslashes the format reads as escapes. The sync compares texts in this
// form, so that a text the file could not hold as it was ("Łukasz" stored
// as "Lukasz") never counts as a change here and is never sent back.
class FileForm final
{
public:
    FileForm() = delete;

    using Hashes = std::array<std::uint64_t, 5>;

    // The cells as a save and a load return them, all five at once: a
    // backslash at the end of one cell escapes the separator after it.
    static Contact of(const Contact& contact);
    // A digest of each cell's text, taken as it stands (the caller brings
    // the file's form where it matters).
    static Hashes hashes(const Contact& contact);
    static std::uint64_t hash(const QString& text);

    // The cells in the order of the grid's columns 1 to 5.
    static QString Contact::*const Cells[5];
};
