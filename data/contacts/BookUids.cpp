/*
 * Hands out UIDs by counting the entries of each identity and, where the book carries UIDs of its
 * own, trying higher counts until one is free.
 */
#include "BookUids.h"

#include "ContactUid.h"

// m_taken is declared before m_check and so is already filled when m_check asks it.
BookUids::BookUids(QSet<QString> own)
    : m_taken(std::move(own))
    , m_check(!m_taken.isEmpty())
{}

QString BookUids::next(const QString& identity, const QString& own, bool wanted)
{
    int& earlier = m_earlier[identity];
    if (!own.isEmpty()) {
        ++earlier;
        return own;
    }
    if (!m_check) {
        // Each identity's counts give UIDs no other identity or count gives.
        const int count = earlier++;
        return wanted ? ContactUid::fromIdentity(identity, count) : QString();
    }
    QString uid = ContactUid::fromIdentity(identity, earlier);
    for (int count = earlier + 1; m_taken.contains(uid); ++count)
        uid = ContactUid::fromIdentity(identity, count);
    // The count rises by one however many were passed over; those are in m_taken and get passed
    // over again.
    m_taken.insert(uid);
    ++earlier;
    return uid;
}
