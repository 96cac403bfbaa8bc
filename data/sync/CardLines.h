#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The content lines of one card as its text holds them, so that the lines
// nobody changes go back to the server byte for byte: a photo, a key, a
// property this program has never heard of. Each line keeps its folds and
// line end; its group and name (upper case) are read from its start.
class CardLines final
{
public:
    struct Line
    {
        // The line as it stood, folds and line end included.
        QByteArray raw;
        QByteArray group;
        QByteArray name;

        // What follows the first colon outside quotes, unfolded.
        QByteArray value() const;
    };

    // The lines of the first card in `vcard`, BEGIN and END included.
    // Folded lines (and the soft breaks of quoted-printable values) count
    // as one line.
    static QList<Line> of(QByteArrayView vcard);
    static QByteArray joined(const QList<Line>& lines);

    // The same line under another group.
    static Line regrouped(const Line& line, const QByteArray& group);
};
