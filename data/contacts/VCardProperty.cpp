/*
 * Answers questions about a property by walking its parameter list in order, where the same name
 * may occur more than once.
 */
#include "VCardProperty.h"

// Gives the values of the first match only; the comparison is exact, so `wanted` must be upper
// case.
QStringList VCardProperty::param(QStringView wanted) const
{
    for (const auto& [key, values] : params) {
        if (key == wanted)
            return values;
    }
    return {};
}

bool VCardProperty::hasParam(QStringView key) const
{
    for (const auto& entry : params) {
        if (entry.first == key)
            return true;
    }
    return false;
}

bool VCardProperty::hasType(QStringView type) const
{
    // TYPE=HOME;TYPE=WORK arrives as two entries, so the search goes on after the first.
    for (const auto& [key, values] : params) {
        if (key != u"TYPE")
            continue;
        for (const QString& item : values) {
            if (item.compare(type, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

int VCardProperty::preference() const
{
    constexpr int None = 101;
    int best = hasType(u"PREF") ? 1 : None;
    for (const auto& [key, values] : params) {
        if (key != u"PREF")
            continue;
        // 2.1 writers put a bare PREF; 4.0 writers a rank from 1 to 100.
        bool ok = false;
        const int rank = values.isEmpty() ? 1 : values.constFirst().toInt(&ok);
        // The smallest rank wins: PREF=20 gives 20, while an empty, non-numeric or out-of-range
        // value counts as 1.
        best = std::min(best, ok && rank >= 1 && rank <= 100 ? rank : 1);
    }
    return best;
}

QString VCardProperty::component(qsizetype index) const
{
    // Only the upper end is checked; `index` must not be negative.
    return index < components.size() ? components.at(index) : QString();
}
