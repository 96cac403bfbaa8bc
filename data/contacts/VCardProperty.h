#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// One content line of a card with every encoding already undone: `value` is
// the text as the user would read it, `components` the same value split at
// the separators of a structured property (N, ADR, ORG), each part
// unescaped on its own.
struct VCardProperty
{
    QString group;
    QString name; // upper case
    // Parameter names in upper case; TYPE lists are split at commas, and the
    // bare parameters of version 2.1 arrive as TYPE or ENCODING.
    QList<std::pair<QString, QStringList>> params;
    QString value;
    QStringList components;

    QStringList param(QStringView wanted) const;
    bool hasParam(QStringView key) const;
    bool hasType(QStringView type) const;
    // The rank a client gave this value among its siblings: 1 is the most
    // preferred, 101 stands for none given.
    int preference() const;
    // The structured part at `index`, empty where the value has fewer.
    QString component(qsizetype index) const;
};

using VCard = QList<VCardProperty>;
