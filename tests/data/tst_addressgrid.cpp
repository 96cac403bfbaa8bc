/*
 * Prints the name and short date format of the system locale to the test log.
 */
#include "AddressGrid.h"

#include <QLocale>
#include <QTest>

class TestAddressGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void locale() { qDebug() << QLocale::system().name() << QLocale::system().dateFormat(QLocale::ShortFormat); }
};

QTEST_GUILESS_MAIN(TestAddressGrid)
#include "tst_addressgrid.moc"
