#pragma once

class QMimeData;
class QString;
class QsciScintillaBase;

// What the editor puts on the clipboard for a range of its text: the plain
// text with the cell's own line breaks, and the same text as HTML in the
// editor's colours and font, for programs that paste formatted text.
class EditorClipboard final
{
public:
    static QMimeData* mimeData(const QsciScintillaBase& editor, long start, long end,
                               const QString& lineBreak);

    EditorClipboard() = delete;
};
