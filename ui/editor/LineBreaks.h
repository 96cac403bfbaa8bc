#pragma once

#include <QString>

// The line breaks of a cell in the editor: Scintilla holds LF only, and the
// cell gets back the kind of break it came with.
class LineBreaks final
{
public:
    // Every break (CR LF, CR, LF, U+2028, or one U+2028 followed by
    // either) as one LF.
    static QString toLf(const QString& text);
    // The break that reading gives back: U+2028 wins, a text with only CR
    // or only LF breaks keeps that kind, everything else gets CR LF.
    static QString of(const QString& text);

    static const QString CrLf;

    LineBreaks() = delete;
};
