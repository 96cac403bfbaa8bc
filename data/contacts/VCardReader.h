#pragma once

#include "LineNumbers.h"
#include "VCardProperty.h"

#include <QByteArrayView>
#include <QList>

#include <functional>

class ImportInput;

// Reads the cards of a vCard file of version 2.1, 3.0 or 4.0 as other
// programs write them, including their common mistakes: a missing BEGIN or
// END, no VERSION, 8-bit values without a character set, folds inside a
// UTF-8 character. Nothing in the input can make it fail; what it cannot
// read is reported and left out. Every byte is looked at a bounded number
// of times, so the work grows linearly with the input; the memory with what
// is kept: the file is read a chunk at a time, each card handed over at its
// END, and a content line longer than the limit is cut there.
class VCardReader final
{
public:
    // What a read left out.
    struct Report
    {
        // Photos, logos, sounds, keys and other base64 values: the address
        // book has no place for them.
        qint64 skippedBinary = 0;
        // Lines that are no content line at all.
        LineNumbers unreadableLines;
        // Content lines longer than the limit, kept up to it.
        LineNumbers cutLines;
    };
    struct Result : Report
    {
        QList<VCard> cards;
    };
    using CardSink = std::function<void(VCard&&)>;

    // Reads to the input's end.
    static Report read(ImportInput& input, const CardSink& sink, qsizetype lineLimit);
    // All at once, with the limits of an import.
    static Result read(QByteArrayView bytes);

    // Whether the first line that is not blank is a BEGIN:VCARD.
    static bool startsLikeVCard(QByteArrayView bytes);
    // Whether any line of the first 4 KiB is one: a card after some junk,
    // or a CSV note quoting one.
    static bool containsVCard(QByteArrayView bytes);
};
