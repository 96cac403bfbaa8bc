/*
 * Times the search for today's birthdays in the shared grid, which it only reads.
 */
#include "BirthdayMeasurement.h"

#include "BenchContext.h"
#include "Birthdays.h"
#include "DateReader.h"

#include <QDate>

QString BirthdayMeasurement::description() const
{
    return QStringLiteral("Birthdays::lines for today, German date format");
}

void BirthdayMeasurement::run(BenchContext& context)
{
    const AddressGrid& grid = context.loadedGrid();
    const QDate today = QDate::currentDate();
    qsizetype found = 0;
    // The reader is built inside the timed work, so its cost counts. The date is taken once
    // outside, so all runs look for the same day.
    const double ms = context.sampler().medianOf([&] {
        const DateReader reader(context.locale());
        found = Birthdays::lines(grid, today, reader, today.year()).size();
    });
    context.timings().addTiming(QStringLiteral("birthdays today (%1 found)").arg(found), ms);
}
