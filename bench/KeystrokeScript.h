#pragma once

#include <QString>

#include <vector>

class SearchBox;

// What a person might do in the search box in one sitting, as keystrokes:
// Backspace runs, pasted words, typing over the selected text, a rare
// first letter, digits, umlauts and ß, text that matches nothing,
// clearing. It starts and ends with an empty box.
class KeystrokeScript final
{
public:
    enum class Kind
    {
        TypingAhead,
        Backspace,
        Paste,
        SelectAllAndType,
        RareFirstLetter,
        Digits,
        UmlautsAndSharpS,
        MatchesNothing,
        Clearing,
    };
    static constexpr Kind AllKinds[] = {
        Kind::TypingAhead,      Kind::Backspace,       Kind::Paste,
        Kind::SelectAllAndType, Kind::RareFirstLetter, Kind::Digits,
        Kind::UmlautsAndSharpS, Kind::MatchesNothing,  Kind::Clearing};

    enum class Action
    {
        Type,
        Backspace,
        Paste,
        SelectAllAndType,
        SelectAllAndPaste,
        Clear
    };

    struct Step
    {
        Kind kind;
        Action action;
        QString text;  // typed or pasted
        QString after; // the box's text after the keystroke
    };

    static const std::vector<Step>& steps();
    static QString kindName(Kind kind);
    // "type "m" to "m"", "Backspace to """ and the like.
    static QString describe(const Step& step);

    // What the hand does before the key, untimed: the clipboard filled for
    // a paste, the box's text selected before typing over it. Returns
    // whether it selected (the caller lets the selection settle).
    static bool prepare(const SearchBox& keys, const Step& step);
    // The keystroke itself.
    static void press(const SearchBox& keys, const Step& step);
};
