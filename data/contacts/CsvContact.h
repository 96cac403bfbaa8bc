#pragma once

#include "Contact.h"
#include "ContactMapping.h"
#include "CsvColumn.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One row of an Outlook, Google or Thunderbird list as a contact: each
// column's value is taken by the column's role, then the five cells are
// made from what the row gave.
class CsvContact final
{
public:
    static Contact fromRow(const QList<CsvColumn>& columns, const QStringList& row);

private:
    struct Address
    {
        QString label;
        QStringList components = QStringList(7);
        QString formatted;
    };

    void take(const CsvColumn& column, const QString& value);
    bool takeName(CsvColumn::Role role, const QString& value);
    bool takeAddress(const CsvColumn& column, const QString& value);
    bool takeBirthday(CsvColumn::Role role, const QString& value);
    Address& address(const QString& label);

    QString name() const;
    QString phones() const;
    QString birthday() const;
    // The info cell, with the first address into `addressCell`.
    QString info(QString& addressCell) const;

    QString m_name;
    QString m_prefix, m_given, m_middle, m_family, m_suffix;
    QList<ContactMapping::Phone> m_phones;
    // Google's numbered phones and the types it gives them.
    QMap<int, QString> m_googlePhoneTypes;
    QList<std::pair<int, QString>> m_googlePhones;
    QStringList m_emails;
    QMap<QString, Address> m_addresses;
    QStringList m_addressOrder;
    QString m_birthday;
    int m_birthYear = 0;
    int m_birthMonth = 0;
    int m_birthDay = 0;
    QStringList m_notes;
    QMap<ContactMapping::Line, QStringList> m_other;
};
