#pragma once

#include "VCardProperty.h"
#include "VCardVersion.h"

#include <QByteArray>
#include <QList>

// Writes cards as UTF-8 with CR LF line ends, lines folded at 75 octets
// between whole characters. Version 3.0 unless asked otherwise; 2.1 for
// Outlook, which reads non-ASCII text only as quoted-printable with a
// declared character set, so values that need it are written that way.
class VCardWriter final
{
public:
    explicit VCardWriter(VCardVersion version = VCardVersion::V30);

    QByteArray write(const QList<VCard>& cards) const;
    void writeCard(const VCard& card, QByteArray& out) const;

    // The card as a reader will see it once written: the line breaks as
    // this version writes them, and in 2.1, which cannot escape a
    // backslash, a structured part that ends in one joined to the next.
    VCard asRead(const VCard& card) const;

    static constexpr qsizetype MaxLineOctets = 75;

private:
    void writeProperty(const VCardProperty& property, QByteArray& out) const;
    QByteArray head(const VCardProperty& property) const;
    QString escapedValue(const VCardProperty& property) const;

    VCardVersion m_version;
};
