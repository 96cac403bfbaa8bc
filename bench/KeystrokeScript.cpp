/*
 * Holds a fixed sequence of search box keystrokes and turns each into calls on SearchBox. The
 * Script class works out, while the list is built, what the box should contain after each step, so
 * a caller can compare that with the real box. To play a step, call prepare() and then press();
 * they are separate so that the key alone can be timed. The expected texts hold only if the steps
 * are played in order from an empty box.
 */
#include "KeystrokeScript.h"

#include "SearchBox.h"

namespace {

using Kind = KeystrokeScript::Kind;
using Action = KeystrokeScript::Action;
using Step = KeystrokeScript::Step;

// Builds the script and keeps track of what the box holds after each step.
class Script final
{
public:
    // One step per character: "muel" from an empty box gives the texts "m", "mu", "mue" and
    // "muel".
    void type(const QString& text, Kind kind)
    {
        for (const QChar c : text)
            add(kind, Action::Type, c, m_text + c);
    }
    // count must not exceed the length of the text at that point, as chopped() requires at least
    // one character to remove.
    void backspaces(int count)
    {
        for (int i = 0; i < count; ++i)
            add(Kind::Backspace, Action::Backspace, {}, m_text.chopped(1));
    }
    void paste(const QString& text, Kind kind) { add(kind, Action::Paste, text, m_text + text); }
    // The key replaces the selection, so the character alone is what remains, whatever was there
    // before.
    void selectAllAndType(QChar c) { add(Kind::SelectAllAndType, Action::SelectAllAndType, c, c); }
    void selectAllAndPaste(const QString& text, Kind kind)
    {
        add(kind, Action::SelectAllAndPaste, text, text);
    }
    void clear() { add(Kind::Clearing, Action::Clear, {}, {}); }

    const std::vector<Step>& steps() const { return m_steps; }

private:
    // The one place where m_text changes. Recording the step and moving m_text on together is what
    // lets the next step build on the right text.
    void add(Kind kind, Action action, const QString& text, const QString& after)
    {
        m_steps.push_back({kind, action, text, after});
        m_text = after;
    }

    std::vector<Step> m_steps;
    QString m_text;
};

// "x" is rare in most address books (in the generated one it sits in every
// e-mail address at example.de), "y" in this one.
std::vector<Step> script()
{
    Script s;
    s.type(QStringLiteral("muel"), Kind::TypingAhead);
    s.backspaces(4);
    s.type(QStringLiteral("stra"), Kind::TypingAhead);
    s.type(QStringLiteral("ß"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("e"), Kind::TypingAhead);
    // Removes "straße" completely: six characters, with ß counting as one.
    s.backspaces(6);
    s.type(QStringLiteral("x"), Kind::RareFirstLetter);
    s.backspaces(1);
    s.type(QStringLiteral("y"), Kind::RareFirstLetter);
    s.backspaces(1);
    s.type(QStringLiteral("4711"), Kind::Digits);
    s.backspaces(4);
    s.type(QStringLiteral("ü"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("ber"), Kind::TypingAhead);
    s.backspaces(4);
    s.type(QStringLiteral("ß"), Kind::UmlautsAndSharpS);
    s.backspaces(1);
    s.paste(QStringLiteral("Schröder"), Kind::Paste);
    // Leaves "Schrö", so the next step types over text that is not empty.
    s.backspaces(3);
    s.selectAllAndType(u'w');
    s.type(QStringLiteral("eber"), Kind::TypingAhead);
    s.selectAllAndPaste(QStringLiteral("Quarkstrudel"), Kind::MatchesNothing);
    // Leaves "Quarkstrud", and the x then makes "Quarkstrudx". The deletions count as Backspace,
    // the x as matching nothing.
    s.backspaces(2);
    s.type(QStringLiteral("x"), Kind::MatchesNothing);
    s.selectAllAndType(u'k');
    s.type(QStringLiteral("ö"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("h"), Kind::TypingAhead);
    // The paste lands behind "köh" and completes "köhler", the only paste here into a box that
    // already holds text without replacing it.
    s.paste(QStringLiteral("ler"), Kind::Paste);
    s.type(QStringLiteral("0"), Kind::Digits);
    s.backspaces(1);
    // Ending empty lets the script be played again at once, since its first step expects an empty
    // box.
    s.clear();
    return s.steps();
}

} // namespace

const std::vector<Step>& KeystrokeScript::steps()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<Step> steps = script();
    return steps;
}

QString KeystrokeScript::kindName(Kind kind)
{
    switch (kind) {
    case Kind::TypingAhead:
        return QStringLiteral("typing ahead");
    case Kind::Backspace:
        return QStringLiteral("Backspace");
    case Kind::Paste:
        return QStringLiteral("paste");
    case Kind::SelectAllAndType:
        return QStringLiteral("select all and type");
    case Kind::RareFirstLetter:
        return QStringLiteral("rare first letter");
    case Kind::Digits:
        return QStringLiteral("digits");
    case Kind::UmlautsAndSharpS:
        return QStringLiteral("umlauts and ß");
    case Kind::MatchesNothing:
        return QStringLiteral("matches nothing");
    case Kind::Clearing:
        return QStringLiteral("clearing");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind lacks a name.
    return {};
}

QString KeystrokeScript::describe(const Step& step)
{
    QString what;
    switch (step.action) {
    case Action::Type:
        what = QStringLiteral("type \"%1\"").arg(step.text);
        break;
    case Action::Backspace:
        what = QStringLiteral("Backspace");
        break;
    case Action::Paste:
        what = QStringLiteral("paste \"%1\"").arg(step.text);
        break;
    case Action::SelectAllAndType:
        what = QStringLiteral("select all, type \"%1\"").arg(step.text);
        break;
    case Action::SelectAllAndPaste:
        what = QStringLiteral("select all, paste \"%1\"").arg(step.text);
        break;
    case Action::Clear:
        // Names both halves of clearing: prepare() selects the text and press() sends Delete.
        what = QStringLiteral("select all, Delete");
        break;
    }
    // arg() applies to this literal alone, before the joining, so a percent sign in what would not
    // be taken for a placeholder.
    return what + QStringLiteral(" to \"%1\"").arg(step.after);
}

bool KeystrokeScript::prepare(const SearchBox& keys, const Step& step)
{
    // Independent of the selection below, because SelectAllAndPaste needs both.
    if (step.action == Action::Paste || step.action == Action::SelectAllAndPaste)
        SearchBox::putOnClipboard(step.text);
    if (step.action == Action::SelectAllAndType || step.action == Action::SelectAllAndPaste ||
        step.action == Action::Clear) {
        keys.selectAll();
        return true;
    }
    // A plain paste also ends here: the clipboard was filled, but nothing in the box changed that
    // would need to settle.
    return false;
}

void KeystrokeScript::press(const SearchBox& keys, const Step& step)
{
    // The select-all variants share a case with the plain ones because prepare() has already made
    // the selection. Without that call, the key would add to the text instead of replacing it.
    switch (step.action) {
    case Action::Type:
    case Action::SelectAllAndType:
        // front() needs a non-empty text; the steps for typing carry exactly one character.
        keys.type(step.text.front());
        break;
    case Action::Backspace:
        keys.backspace();
        break;
    case Action::Paste:
    case Action::SelectAllAndPaste:
        keys.paste();
        break;
    case Action::Clear:
        keys.deleteKey();
        break;
    }
}
