#pragma once

#include "Measurement.h"

#include <QByteArray>
#include <QString>

class AddressGrid;

// Importing 10,000 vCards into a book of the run's size: reading the cards,
// checking each for duplicates, appending the new ones and, for the real
// program, saving. Half the cards are entries of the book; the other half
// carry an entry's name with another entry's cells, so that they are
// checked against every entry of that name and most of them are new.
//
// Timed on the generated book and on two books of the same size whose
// names repeat: 1,200 names (30 first × 40 last names, each about 83 times
// in 100,000 entries) and 120 names (10 × 12, about 830 times), in this
// process and as the real `Ordalis --import` in a folder of its own.
class ImportMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString description() const override;
    void run(BenchContext& context) override;

    static constexpr int Cards = 10'000;

private:
    static QByteArray cardsFor(const AddressGrid& book);
    static void inProcess(BenchContext& context, const QString& bookFile, const QByteArray& cards,
                          const QString& label);
    static void asProcess(BenchContext& context, const QString& bookFile, const QByteArray& cards,
                          const QString& label);
    static void repeating(BenchContext& context, int firstNames, int lastNames);
};
