#pragma once

#include <QLocale>
#include <QStringView>

#include <cstdint>
#include <vector>

// Ranks texts in the order of a case-insensitive QCollator for a locale:
// comparing two ranks gives the same sign as QCollator::compare on their
// texts. A sort can then compare integers instead of collating texts again
// and again.
class CollationRanks final
{
public:
    // One rank per text, dense from 0; texts that compare equal share a rank.
    static std::vector<std::uint32_t> of(const std::vector<QStringView>& texts,
                                         const QLocale& locale);
};
