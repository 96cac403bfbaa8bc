#pragma once

#include "QsciHeaders.h"

#include <QString>

class CaretMarkScrollBar;

// The cell editor. Scintilla keeps the text with LF breaks only; the kind of
// break the cell used is remembered when a text is set and restored when the
// text is read, so a cell keeps its breaks through an edit.
//
// changed() is the one change notification: it fires once per user action
// (a typed character, a line break, a deletion, an undo, a paste, ...) and
// once per programmatic set, however many Scintilla modifications the action
// takes.
class SynEdit final : public QsciScintilla
{
    Q_OBJECT

public:
    explicit SynEdit(QWidget* parent = nullptr);

    // The whole text. Setting it cuts it into lines at CR LF, CR, LF and
    // U+2028, makes the loading the only undo step, puts the caret at the
    // start and scrolls to the top.
    void setEditorText(const QString& text);
    QString editorText() const;

    // False after an empty text was set or the editor was cleared: the
    // editor then holds no line at all, not even an empty one.
    bool hasLines() const { return m_hasLines; }

    // Adds a line after the last one without moving the caret or the view.
    void appendLine(const QString& line);

    // Byte position of the bracket that pairs with the one at pos, or -1.
    int matchingBracket(int pos) const;

    CaretMarkScrollBar* caretMarkScrollBar() const { return m_scrollBar; }

    void setText(const QString& text) override;
    void clear() override;
    void copy() override;
    void cut() override;
    void paste() override;
    void undo() override;
    void redo() override;

Q_SIGNALS:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    class ChangeGroup;

    void load(const QByteArray& utf8);
    void typeText(QKeyEvent* event);
    bool isTyping(const QKeyEvent* event) const;
    void putOnClipboard(long start, long end) const;
    void onModified();
    void updateDecorations();

    CaretMarkScrollBar* m_scrollBar = nullptr;
    QString m_lineBreak;
    bool m_hasLines = false;
    bool m_loading = false;
    int m_groupDepth = 0;
    long m_modifications = 0;
    long m_braceA = -1;
    long m_braceB = -1;
};
