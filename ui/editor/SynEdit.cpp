/*
 * Wraps Scintilla as a text editor that counts its modifications in onModified() and announces
 * them with changed() when the outermost ChangeGroup closes. The input handlers open a group
 * around the base class call, so nested groups and multi-step edits collapse into that one signal.
 * Text enters through load() as LF-only UTF-8 and leaves through editorText(), which puts the
 * remembered break back. m_hasLines separates an editor without lines from one with a single empty
 * line, which look the same to Scintilla. Decorations follow the caret through Scintilla's update
 * notification.
 */
#include "SynEdit.h"

#include "CaretMarkScrollBar.h"
#include "EditorClipboard.h"
#include "LineBreaks.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Opening and closing characters alternate, so a bracket's partner is found
// by its position in this list.
constexpr char brackets[] = "()[]{}<>";
// Leaves out the terminating NUL of the array: typeText() looks up '\0' for anything that is not
// one ASCII character and must get -1.
constexpr int bracketCount = 8;

// Even results are opening brackets and odd ones closing, so index ^ 1 is the partner: ']' is 3,
// and 3 ^ 1 = 2 is '['.
int bracketIndex(char c)
{
    for (int i = 0; i < bracketCount; ++i) {
        if (brackets[i] == c)
            return i;
    }
    return -1;
}

// The column plays no part: "a\tb" becomes "a", eight spaces and "b", not a jump to the next tab
// stop.
QString expandTabs(QString text)
{
    return text.replace(u'\t', QString(8, u' '));
}

void bindKey(QsciCommandSet* commands, QsciCommand::Command command, QKeyCombination keys)
{
    const int key = keys.toCombined();
    // The old holder gives the key up first, whether it had it as main or alternate key, so one
    // key never names two commands.
    if (QsciCommand* holder = commands->boundTo(key)) {
        if (holder->key() == key)
            holder->setKey(0);
        if (holder->alternateKey() == key)
            holder->setAlternateKey(0);
    }
    commands->find(command)->setKey(key);
}

} // namespace

// Collects every Scintilla modification made while it lives into one
// change notification, sent when the outermost group ends.
class SynEdit::ChangeGroup final
{
public:
    explicit ChangeGroup(SynEdit* editor)
        : m_editor(editor)
        , m_before(editor->m_modifications)
    {
        // The count in m_before is taken before the depth rises, so the outermost group compares
        // against the state before all nested ones.
        ++m_editor->m_groupDepth;
    }
    ~ChangeGroup()
    {
        if (--m_editor->m_groupDepth == 0 && m_editor->m_modifications != m_before)
            Q_EMIT m_editor->changed();
    }
    // A copy would lower m_groupDepth a second time on destruction.
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;

private:
    SynEdit* m_editor;
    long m_before;
};

SynEdit::SynEdit(QWidget* parent)
    : QsciScintilla(parent)
    , m_lineBreak(LineBreaks::CrLf)
{
    // UTF-8 makes Scintilla's positions byte offsets, which the bracket scan and the raw byte
    // calls below rely on.
    setUtf8(true);
    setEolMode(EolUnix);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    setAutoIndent(true);
    // Brackets include < and >, which Scintilla's own matching leaves out.
    setBraceMatching(NoBraceMatch);

    QsciCommandSet* commands = standardCommands();
    // Ctrl+Y is QScintilla's usual redo key; here it deletes the line, and redo moves to
    // Ctrl+Shift+Z.
    bindKey(commands, QsciCommand::Redo,
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z));
    bindKey(commands, QsciCommand::LineDelete, QKeyCombination(Qt::ControlModifier, Qt::Key_Y));

    // Must exist before updateDecorations() can run, which uses m_scrollBar without a null check.
    m_scrollBar = new CaretMarkScrollBar;
    replaceVerticalScrollBar(m_scrollBar);

    connect(this, &QsciScintilla::textChanged, this, &SynEdit::onModified);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &SynEdit::updateDecorations);
}

void SynEdit::setEditorText(const QString& text)
{
    // Has to look at the raw text, because toLf() erases the difference between the kinds of
    // break.
    m_lineBreak = LineBreaks::of(text);
    load(LineBreaks::toLf(text).toUtf8());
    // Set after load(), whose modifications leave the flag alone: "" gives false, while "\n" gives
    // true.
    m_hasLines = !text.isEmpty();
    Q_EMIT changed();
}

// Overridden so that a caller using the QScintilla name also records the break kind and sends
// changed() once.
void SynEdit::setText(const QString& text)
{
    setEditorText(text);
}

void SynEdit::clear()
{
    if (!m_hasLines)
        return;
    m_lineBreak = LineBreaks::CrLf;
    load({});
    m_hasLines = false;
    Q_EMIT changed();
}

// Raises m_groupDepth by hand instead of using a ChangeGroup, because the group would send
// changed() itself; the callers do that after they have updated m_hasLines.
void SynEdit::load(const QByteArray& utf8)
{
    ++m_groupDepth;
    m_loading = true;
    // Clearing happens with undo collection off and the buffer emptied, so undo can't bring back
    // the previous text. Collection is on again before the append, which becomes the first undo
    // step.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    if (!utf8.isEmpty()) {
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    }
    // Moving the caret can scroll, so the view is reset after it.
    SendScintilla(SCI_GOTOPOS, 0UL);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0UL);
    SendScintilla(SCI_SETXOFFSET, 0UL);
    m_loading = false;
    --m_groupDepth;
}

QString SynEdit::editorText() const
{
    QString inner = text();
    // Only LF is stored, but a CR that slipped in still reads as one break.
    if (inner.contains(u'\r'))
        inner = LineBreaks::toLf(inner);
    // Comes after the CR clean-up, since a stored CR LF would otherwise turn into CR CR LF. With
    // CR LF remembered, "a\nb" reads as "a\r\nb".
    if (m_lineBreak != u"\n")
        inner.replace(u'\n', m_lineBreak);
    return inner;
}

void SynEdit::appendLine(const QString& line)
{
    QByteArray utf8 = LineBreaks::toLf(line).toUtf8();
    // The break goes in front: "a" plus the line "b" gives "a\nb", while an editor without lines
    // gets just "b".
    if (m_hasLines)
        utf8.prepend('\n');
    const long anchor = SendScintilla(SCI_GETANCHOR);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long xOffset = SendScintilla(SCI_GETXOFFSET);
    {
        ChangeGroup group(this);
        m_hasLines = true;
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    }
    // These two messages set the selection without scrolling to the caret, unlike SCI_GOTOPOS; the
    // scroll offsets follow.
    SendScintilla(SCI_SETANCHOR, anchor);
    SendScintilla(SCI_SETCURRENTPOS, caret);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, firstLine);
    SendScintilla(SCI_SETXOFFSET, xOffset);
}

// Deleting all text by hand leaves m_hasLines true, since an empty line remains; only loading
// bypasses the flag.
void SynEdit::onModified()
{
    ++m_modifications;
    if (!m_loading)
        m_hasLines = true;
    if (m_groupDepth == 0)
        Q_EMIT changed();
}

int SynEdit::matchingBracket(int pos) const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (pos < 0 || pos >= length)
        return -1;
    // The pointer holds only until the document is modified, so nothing in the scan may edit the
    // text.
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    const int index = bracketIndex(bytes[pos]);
    if (index < 0)
        return -1;
    const char self = brackets[index];
    const char partner = brackets[index ^ 1];
    // Opening brackets search forward, closing ones backward.
    const long step = index % 2 == 0 ? 1 : -1;
    // The scan starts on the bracket itself, which raises depth to 1. In "(a(b))" from 0 it goes
    // 1, 2, 1 and reaches 0 at position 5. Other bracket kinds are ignored, so "([)]" pairs 0 with
    // 2.
    int depth = 0;
    // Bytes of multi-byte UTF-8 characters are never ASCII, so scanning
    // bytes finds exactly the bracket characters.
    for (long p = pos; p >= 0 && p < length; p += step) {
        if (bytes[p] == self) {
            ++depth;
        } else if (bytes[p] == partner && --depth == 0) {
            return static_cast<int>(p);
        }
    }
    return -1;
}

void SynEdit::updateDecorations()
{
    const bool nothingSelected = SendScintilla(SCI_GETSELECTIONEMPTY) != 0;
    if (SendScintilla(SCI_GETCARETLINEVISIBLE) != (nothingSelected ? 1 : 0))
        SendScintilla(SCI_SETCARETLINEVISIBLE, nothingSelected ? 1UL : 0UL);

    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    long a = -1;
    long b = -1;
    // The bracket before the caret wins; the one after it is tried if that has no partner. At the
    // document's start the first candidate is -1, which matchingBracket() rejects.
    for (const long candidate : {caret - 1, caret}) {
        const int match = matchingBracket(static_cast<int>(candidate));
        if (match >= 0) {
            a = candidate;
            b = match;
            break;
        }
    }
    // Sent only on a change, as this runs on every update notification; -1 for both removes the
    // highlight.
    if (a != m_braceA || b != m_braceB) {
        m_braceA = a;
        m_braceB = b;
        SendScintilla(SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(a), b);
    }

    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long lastLine = SendScintilla(SCI_GETLINECOUNT) - 1;
    // Counts display rows, wrapped ones included. If the second of three lines wraps into 3 rows,
    // the last starts at row 4 and rows is 5, so a caret there sets the mark at 0.8.
    const long rows = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(lastLine)) +
                      SendScintilla(SCI_WRAPCOUNT, static_cast<unsigned long>(lastLine));
    const long row = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    m_scrollBar->setMark(rows > 0 ? static_cast<double>(row) / static_cast<double>(rows) : 0.0);
}

void SynEdit::resizeEvent(QResizeEvent* event)
{
    QsciScintilla::resizeEvent(event);
    // A new width can rewrap the text and shift the mark although the caret has not moved.
    updateDecorations();
}

void SynEdit::putOnClipboard(long start, long end) const
{
    QApplication::clipboard()->setMimeData(
        EditorClipboard::mimeData(*this, start, end, m_lineBreak));
}

void SynEdit::copy()
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    if (start != end) {
        putOnClipboard(start, end);
        return;
    }
    // With nothing selected the caret's whole line is copied, without its line break.
    const auto line = static_cast<unsigned long>(SendScintilla(
        SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS))));
    putOnClipboard(SendScintilla(SCI_POSITIONFROMLINE, line),
                   SendScintilla(SCI_GETLINEENDPOSITION, line));
}

void SynEdit::cut()
{
    // Copying comes first and happens even when nothing can be removed: without a selection the
    // line is copied but stays in the text.
    copy();
    if (SendScintilla(SCI_GETSELECTIONEMPTY) != 0 || isReadOnly())
        return;
    ChangeGroup group(this);
    removeSelectedText();
}

void SynEdit::paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasText() || isReadOnly())
        return;
    const QString text = expandTabs(LineBreaks::toLf(mime->text()));
    // An empty clipboard text still goes on when there is a selection, which it then deletes.
    if (text.isEmpty() && SendScintilla(SCI_GETSELECTIONEMPTY) != 0)
        return;
    ChangeGroup group(this);
    replaceSelectedText(text);
    ensureCursorVisible();
}

void SynEdit::undo()
{
    ChangeGroup group(this);
    QsciScintilla::undo();
}

void SynEdit::redo()
{
    ChangeGroup group(this);
    QsciScintilla::redo();
}

bool SynEdit::isTyping(const QKeyEvent* event) const
{
    const QString text = event->text();
    if (text.isEmpty() || isReadOnly())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+Alt is how AltGr arrives on some platforms; it still types.
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier))
        return false;
    // Backspace and Enter carry control characters as their text and are refused here. Surrogates
    // are let through because half of a pair does not count as printable by itself.
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    const int key =
        event->key() | static_cast<int>(mods & (Qt::ShiftModifier | Qt::ControlModifier |
                                                Qt::AltModifier | Qt::MetaModifier));
    // A key bound to an editor command is left to the base class, even if it carries printable
    // text.
    return standardCommands()->boundTo(key) == nullptr;
}

void SynEdit::typeText(QKeyEvent* event)
{
    if (!m_hasLines) {
        // The editor first gets its empty line, then the character.
        m_hasLines = true;
        Q_EMIT changed();
    }
    const QString text = event->text();
    const char typed = text.size() == 1 && text.front().unicode() < 0x80
                           ? static_cast<char>(text.front().unicode())
                           : '\0';
    const bool quote = typed == '"' || typed == '\'';
    const int index = bracketIndex(typed);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    // Typing ')' in front of an existing ')' replaces it rather than doubling it: the new one is
    // inserted, then the old one after the caret is deleted.
    const bool typesOver =
        (quote || (index >= 0 && index % 2 == 1)) && !overwriteMode() &&
        SendScintilla(SCI_GETSELECTIONEMPTY) != 0 && caret < SendScintilla(SCI_GETLENGTH) &&
        static_cast<char>(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(caret))) == typed;
    const bool opensPair = !typesOver && (quote || (index >= 0 && index % 2 == 0));
    if (!typesOver && !opensPair) {
        ChangeGroup group(this);
        QsciScintilla::keyPressEvent(event);
        return;
    }

    // Joins the typed character and its companion edit into one undo step.
    SendScintilla(SCI_BEGINUNDOACTION);
    {
        ChangeGroup group(this);
        QsciScintilla::keyPressEvent(event);
    }
    {
        ChangeGroup group(this);
        // Read again because typing has moved the caret and may have replaced a selection.
        const long at = SendScintilla(SCI_GETCURRENTPOS);
        if (typesOver) {
            SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(at), 1L);
        } else {
            const char partner[2] = {quote ? typed : brackets[index + 1], '\0'};
            // Text inserted at the caret leaves the caret in front of it, so "(" ends as "()" with
            // the caret in between.
            SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(at), partner);
        }
    }
    SendScintilla(SCI_ENDUNDOACTION);
}

void SynEdit::keyPressEvent(QKeyEvent* event)
{
    // Clipboard keys go through the same paths as the context menu, so the
    // clipboard always gets the coloured copy and pasted tabs are expanded.
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (isTyping(event)) {
        typeText(event);
    } else {
        ChangeGroup group(this);
        QsciScintilla::keyPressEvent(event);
        // Leaves without accept(), so the base class decides whether the key goes on to the
        // dialog.
        return;
    }
    event->accept();
}

void SynEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text still being composed has an empty commit string and does not yet create a line.
    if (!m_hasLines && !event->commitString().isEmpty()) {
        m_hasLines = true;
        Q_EMIT changed();
    }
    ChangeGroup group(this);
    QsciScintilla::inputMethodEvent(event);
}

void SynEdit::mousePressEvent(QMouseEvent* event)
{
    // The right button only opens the context menu; caret and selection
    // stay where they are.
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // The middle button pastes the X11 selection.
    ChangeGroup group(this);
    QsciScintilla::mousePressEvent(event);
}

void SynEdit::mouseMoveEvent(QMouseEvent* event)
{
    // A drag started here runs its whole drop, a move included, inside
    // this call.
    ChangeGroup group(this);
    QsciScintilla::mouseMoveEvent(event);
}

void SynEdit::dropEvent(QDropEvent* event)
{
    // For a drag from this editor this nests in the group of mouseMoveEvent(), which then does the
    // reporting.
    ChangeGroup group(this);
    QsciScintilla::dropEvent(event);
}

bool SynEdit::focusNextPrevChild(bool next)
{
    // Tab leaves the editor like any other control instead of inserting a
    // tab character.
    return QWidget::focusNextPrevChild(next);
}

// Tabs are kept here, unlike in paste(); only the breaks are converted.
QByteArray SynEdit::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    const QByteArray bytes = QsciScintilla::fromMimeData(source, rectangular);
    return LineBreaks::toLf(QString::fromUtf8(bytes)).toUtf8();
}
