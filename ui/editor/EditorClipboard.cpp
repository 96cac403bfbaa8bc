/*
 * Builds clipboard data for a byte range of the editor, as plain text and as HTML. Both start from
 * the same UTF-8 bytes; the HTML adds the font of the default style and one span for each run of
 * equally styled bytes, with the colours and weights asked from Scintilla.
 */
#include "EditorClipboard.h"

#include "QsciHeaders.h"

#include <QColor>
#include <QFont>
#include <QMimeData>

#include <cstdlib>

namespace {

// Scintilla keeps red in the lowest byte: 0x0000FF gives QColor(255, 0, 0).
QColor fromBgr(long bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QByteArray textRange(const QsciScintillaBase& editor, long start, long end)
{
    // Scintilla writes a closing NUL after the text, so the buffer is one byte longer and that
    // byte is cut off again. The range 5 to 9 needs five bytes and returns four.
    QByteArray bytes(static_cast<qsizetype>(end - start + 1), '\0');
    editor.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.chop(1);
    return bytes;
}

QString styledHtml(const QsciScintillaBase& editor, long start, long end)
{
    using Base = QsciScintillaBase;
    // Scintilla styles text lazily, so parts not yet displayed may have no styles. This brings
    // them up to date before they are read.
    editor.SendScintilla(Base::SCI_COLOURISE, 0UL, end);
    const QByteArray bytes = textRange(editor, start, end);

    const auto defaultStyle = static_cast<unsigned long>(Base::STYLE_DEFAULT);
    // Called with a null pointer, the message only returns the name's length without the NUL,
    // hence the extra byte.
    QByteArray family(
        editor.SendScintilla(Base::SCI_STYLEGETFONT, defaultStyle, static_cast<void*>(nullptr)) + 1,
        '\0');
    editor.SendScintilla(Base::SCI_STYLEGETFONT, defaultStyle, static_cast<void*>(family.data()));
    const long points = editor.SendScintilla(Base::SCI_STYLEGETSIZE, defaultStyle);

    QString html = QStringLiteral("<html><body><pre style=\"font-family:'") +
                   QString::fromUtf8(family.constData()).toHtmlEscaped() +
                   QStringLiteral("';font-size:%1pt\">").arg(points);
    auto styleAt = [&](qsizetype i) {
        return static_cast<unsigned long>(
            editor.SendScintilla(Base::SCI_GETSTYLEAT, static_cast<unsigned long>(start + i)));
    };
    // All bytes of one character share its style, so runs of equal style
    // always cut between characters.
    qsizetype runStart = 0;
    // Bytes with the styles 1 1 2 2 2 give two spans, the first with two bytes and the second with
    // three.
    while (runStart < bytes.size()) {
        const unsigned long style = styleAt(runStart);
        qsizetype runEnd = runStart + 1;
        while (runEnd < bytes.size() && styleAt(runEnd) == style)
            ++runEnd;
        QString css = QStringLiteral("color:") +
                      fromBgr(editor.SendScintilla(Base::SCI_STYLEGETFORE, style)).name();
        // QScintilla passes the Qt font weight as a negative Scintilla
        // weight, so the sign is dropped before comparing.
        if (std::abs(editor.SendScintilla(Base::SCI_STYLEGETWEIGHT, style)) >= QFont::DemiBold)
            css += QStringLiteral(";font-weight:bold");
        if (editor.SendScintilla(Base::SCI_STYLEGETITALIC, style))
            css += QStringLiteral(";font-style:italic");
        html += QStringLiteral("<span style=\"") + css + QStringLiteral("\">") +
                QString::fromUtf8(bytes.mid(runStart, runEnd - runStart)).toHtmlEscaped() +
                QStringLiteral("</span>");
        runStart = runEnd;
    }
    html += QStringLiteral("</pre></body></html>");
    return html;
}

} // namespace

// The positions are byte offsets, not characters. The caller receives a new object and has to pass
// on its ownership or delete it.
QMimeData* EditorClipboard::mimeData(const QsciScintillaBase& editor, long start, long end,
                                     const QString& lineBreak)
{
    QString plain = QString::fromUtf8(textRange(editor, start, end));
    // Only the plain text gets the cell's line breaks; the HTML keeps the editor's own, which
    // <pre> shows as they are.
    if (lineBreak != u"\n")
        plain.replace(u'\n', lineBreak);
    auto* mime = new QMimeData;
    mime->setText(plain);
    mime->setHtml(styledHtml(editor, start, end));
    return mime;
}
