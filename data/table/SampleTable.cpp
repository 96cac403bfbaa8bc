/*
 * Writes the German column titles into row 0 and, for fill, one sample contact into row 1, then
 * has the grid number its rows.
 */
#include "SampleTable.h"

#include "AddressGrid.h"

#include <QStringView>

void SampleTable::fillHeader(AddressGrid& grid)
{
    static const QStringView header[] = {u"",        u"Name",       u"Telefon",
                                         u"Adresse", u"Geburtstag", u"info"};
    // Stops at the sixth title or the grid's last column, whichever comes first, so a narrower
    // grid gets just the titles that fit.
    for (int c = 0; c < 6 && c < grid.ColCount(); ++c)
        grid.setCells(c, 0, header[c]);
}

void SampleTable::fill(AddressGrid& grid)
{
    fillHeader(grid);
    grid.setCells(1, 1, u"Vorname Nachname...");
    grid.setCells(2, 1, u"030 1234567");
    grid.setCells(3, 1,
                  u"Bischöflich-Geistlicher-Rat-Odric-Velmont-Straße\r\n84130 Dingolfing\r\n\r\n"
                  u"Die längste Adresse Deutschlands! :-)");
    grid.setCells(4, 1, u"11.12.1977");
    grid.setCells(5, 1,
                  u"Doppelklick\r\n{\r\n   mehr info...\r\n}\r\n\r\n\"Wichtig\"\r\n"
                  u"   // Hat noch mein USB Stick!\r\n\r\n\r\nAlte Tel: 0177 123 45 678 910\r\n\r\n"
                  u"   mehr...");
    // Column 0 of the entry is not written above; numbering runs last, once the entry has its
    // texts.
    grid.renumber();
}
