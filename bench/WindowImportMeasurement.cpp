/*
 * Generates a large card file, starts its import in the program's own window and waits in a local
 * event loop until the import reports its end. A repeating timer does all the watching meanwhile:
 * each tick takes the gap since the tick before and looks for the question, which it answers
 * itself, so that nobody has to be there.
 */
#include "WindowImportMeasurement.h"

#include "BenchContext.h"
#include "ContactsImport.h"
#include "ProgramWindows.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <stdexcept>

QString WindowImportMeasurement::description() const
{
    return QStringLiteral("1,000,000 cards imported through the main window: time until the "
                          "question, and the longest pause of the window's event loop");
}

void WindowImportMeasurement::run(BenchContext& context)
{
    const QString path = context.scratchPath(QStringLiteral("million.vcf"));
    {
        // The block closes the file, which writes out what is still buffered, before the import
        // opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the cards");
        QByteArray cards;
        for (int i = 0; i < 1'000'000; ++i)
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) +
                     "\r\nTEL:030 " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
        file.write(cards);
    }

    ProgramWindows windows(context.filePath());
    auto* imports = windows.main().findChild<ContactsImport*>();
    if (!imports)
        throw std::runtime_error("the window has no import");

    QElapsedTimer clock;
    // Zero is the clock's start, so the first gap also covers the work that files() does before
    // the loop runs.
    qint64 last = 0;
    qint64 longest = 0;
    qint64 question = -1;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        QWidget* modal = QApplication::activeModalWidget();
        if (question < 0 && modal && modal->objectName() == u"ImportQuestion") {
            // Set before the click, which runs the button's slots at once: a later tick then
            // neither moves the time nor answers again.
            question = now;
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (button->text() == u"Abbrechen")
                    button->click();
            }
        }
    });
    QObject::connect(imports, &ContactsImport::finished, &loop, &QEventLoop::quit);
    // The interval is also the floor of the figure: an idle loop shows gaps of about 5 ms, one
    // held up for 200 ms a gap of roughly 200 to 205 ms.
    tick.start(5);
    clock.start();
    imports->files({path});
    loop.exec();
    tick.stop();

    context.timings().addTiming(QStringLiteral("window import of 1,000,000 cards, until the "
                                               "question"),
                                double(question) / 1e6);
    context.timings().addTiming(QStringLiteral("window import of 1,000,000 cards, longest pause "
                                               "of the window"),
                                double(longest) / 1e6);
}
