#include "AnsiCodec.h"

#include <QTest>

// The address file's code page on its own: what it does with the
// characters it lacks. The file's format around it is tst_addressfile's.

class TestAnsiCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noLookAlikeIsAByteWithAMeaning();
};

// Every character outside the code page, one by one: whatever it becomes
// must be an ordinary character.
void TestAnsiCodec::noLookAlikeIsAByteWithAMeaning()
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    for (char32_t c = 0; c < 0x30000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        if (codec.isRepresentable(text))
            continue;
        char byte = 0;
        QCOMPARE(codec.encode(text, &byte) - &byte, 1);
        const auto u = static_cast<unsigned char>(byte);
        if (byte == '|' || byte == '\\' || u < 0x20 || u == 0x7F)
            QFAIL(qPrintable(QStringLiteral("U+%1 is written as the byte %2")
                                 .arg(quint32(c), 4, 16, QLatin1Char('0'))
                                 .arg(u)));
    }
}

QTEST_GUILESS_MAIN(TestAnsiCodec)
#include "tst_ansicodec.moc"
