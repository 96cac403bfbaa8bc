// Any bytes as a vCard file: reading never fails, and every contact read
// comes back unchanged through an export in each version and a second
// read, with every exported line within 75 octets.

#include "ContactMapping.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VCardReader::Result read =
        VCardReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    QList<Contact> contacts;
    for (const VCard& card : read.cards)
        contacts.append(ContactMapping::toContact(card));

    for (const VCardVersion version : {VCardVersion::V21, VCardVersion::V30, VCardVersion::V40}) {
        QList<VCard> cards;
        for (const Contact& contact : contacts)
            cards.append(ContactMapping::toCard(contact, version));
        const QByteArray written = VCardWriter(version).write(cards);
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (written[i] != '\n')
                continue;
            // 75 octets and the CR.
            if (i - lineStart > VCardWriter::MaxLineOctets + 1)
                std::abort();
            lineStart = i + 1;
        }
        const VCardReader::Result again = VCardReader::read(written);
        if (again.cards.size() != contacts.size() || !again.unreadableLines.isEmpty())
            std::abort();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            if (ContactMapping::toContact(again.cards[i]) != contacts[i])
                std::abort();
        }
    }
    return 0;
}
