#pragma once

#include "VCardProperty.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The German words the address book shows for the kinds of telephone
// numbers and addresses, and the vCard types behind them.
class PhoneLabels final
{
public:
    // The label for a TEL or ADR property; `appleLabel` is the X-ABLabel of
    // its group, which wins where present.
    static QString fromProperty(const VCardProperty& property, QStringView appleLabel);
    // Apple's "_$!<Mobile>!$_" and its kin in German; custom labels as
    // they are.
    static QString fromAppleLabel(QStringView label);
    // The TYPE values that give `label` back, or nothing when the label is
    // not one of the standard ones.
    static std::optional<QStringList> types(QStringView label);
    // The TYPE values of the kind a label names in the words German users
    // write, case aside: "Handy", "Arbeit", "zu Hause", "Fax Büro". Empty
    // where a word of the label names no kind ("Oma", "Handy Oma"): such a
    // label is the user's own.
    static QStringList kindTypes(QStringView label);
};
