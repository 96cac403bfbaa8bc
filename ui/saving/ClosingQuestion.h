#pragma once

// "Ordalis speichern?" when the window closes: "Ja" saves, "Nein" drops
// the changes, "Abbrechen" (and Esc) keeps the window open.
class ClosingQuestion final
{
public:
    enum class Answer
    {
        Save,
        Drop,
        Cancel,
    };

    static Answer ask();

    ClosingQuestion() = delete;
};
