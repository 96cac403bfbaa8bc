#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The hidden files the program keeps beside an address file while it
// works: a new version being written ("tmp-"), a spare name for the
// backup ("bak-"), the recovery record ("recovery-"). Each is named after
// the address file, so that it can be found again after a crash.
class SideFiles final
{
public:
    SideFiles() = delete;

    // The path up to the random part: "<folder>/.<name>.<tag>". A name too
    // long to take the tag and `reserve` further bytes within the folder's
    // limit is shortened and given a checksum of the whole name, so that
    // every name the folder accepts has side files, and two long names do
    // not share them.
    static QString prefix(const QString& file, QStringView tag, int reserve);

    // mkostemp's template for a new file with this tag.
    static QByteArray temporaryTemplate(const QString& file, QStringView tag);

    // The longest a name in `folder` may be, in bytes.
    static long nameLimit(const QString& folder);
    // The longest start of `name` that, between `before` and `after`, still
    // fits in `limit` bytes; never a half of a surrogate pair.
    static QString shortened(const QString& name, QStringView before, QStringView after,
                             long limit);

    // Removes what a save killed at the wrong moment left: new versions and
    // spare names that no running copy holds locked. Never fails.
    static void removeLeftovers(const QString& file) noexcept;

    // Whether `text` is the random part mkostemp gives a name.
    static bool isRandomPart(QStringView text);

    static constexpr char16_t Temporary[] = u"tmp-";
    static constexpr char16_t Spare[] = u"bak-";
    static constexpr int RandomLength = 6;
};
