/*
 * Builds a vCard file in memory from the loaded book, then times parsing it, planning the import
 * against the grid's contacts and appending what the plan keeps. The grid is changed by the
 * append, so a run needs its own copy; the second function given to the sampler makes it.
 */
#include "ImportMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "GridContacts.h"
#include "ImportPlan.h"

#include <memory>

QString ImportMeasurement::description() const
{
    return QStringLiteral("10,000 vCards (half already in the book) read, checked for "
                          "duplicates against every entry and appended to the grid");
}

void ImportMeasurement::run(BenchContext& context)
{
    const QList<Contact> book = GridContacts::all(context.loadedGrid());
    // Without entries there is nothing to draw cards from, and the remainder below would divide by
    // zero.
    if (book.isEmpty())
        return;
    // Every other card is an entry of the book; the rest carry a name the
    // book does not have.
    QList<Contact> cards;
    cards.reserve(Cards);
    for (int i = 0; i < Cards; ++i) {
        // Strides through the book instead of taking its start. With 10,000 entries, cards 0, 1
        // and 2 come from entries 0, 7919 and 5838.
        Contact contact = book[(qsizetype(i) * 7919) % book.size()];
        if (i % 2 == 1)
            contact.name += QStringLiteral(" Neu");
        cards.append(std::move(contact));
    }
    const QByteArray bytes = ContactExport::bytes(cards, ContactExport::Format::VCard30);

    std::unique_ptr<AddressGrid> grid;
    qsizetype added = 0;
    const double ms = context.sampler().medianOf(
        [&] {
            const ImportPlan plan = ImportPlan::fromSummaries(
                {ContactImport::fromBytes(bytes, QStringLiteral("k.vcf"))},
                GridContacts::all(*grid));
            const QList<Contact> contacts = plan.contacts(false);
            GridContacts::append(*grid, contacts);
            added = contacts.size();
        },
        [&] {
            // Frees the used copy first, so that two copies are not held at once.
            grid.reset();
            grid = context.copyOfLoadedGrid();
        });
    context.timings().addTiming(QStringLiteral("import 10,000 vCards"), ms);
    context.addNote(QStringLiteral("import: %1 of %2 cards new, %3 entries in the book")
                        .arg(added)
                        .arg(Cards)
                        .arg(book.size()));
}
