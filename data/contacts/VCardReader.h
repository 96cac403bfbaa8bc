#pragma once

#include "VCardProperty.h"

#include <QByteArrayView>
#include <QList>

// Reads the cards of a vCard file of version 2.1, 3.0 or 4.0 as other
// programs write them, including their common mistakes: a missing BEGIN or
// END, no VERSION, 8-bit values without a character set, folds inside a
// UTF-8 character. Nothing in the input can make it fail; what it cannot
// read is reported and left out. Every byte is looked at a bounded number
// of times, so the work grows linearly with the input.
class VCardReader final
{
public:
    struct Result
    {
        QList<VCard> cards;
        // Photos, logos, sounds, keys and other base64 values: the address
        // book has no place for them.
        int skippedBinary = 0;
        // 1-based numbers of lines that are no content line at all.
        QList<int> unreadableLines;
    };

    static Result read(QByteArrayView bytes);

    // Whether the first line that is not blank is a BEGIN:VCARD.
    static bool startsLikeVCard(QByteArrayView bytes);
    // Whether any line of the first 4 KiB is one: a card after some junk,
    // or a CSV note quoting one.
    static bool containsVCard(QByteArrayView bytes);
};
