/*
 * Reads the benchmark's command line into a BenchOptions object and writes its help text. parse()
 * starts from the defaults in the class and overwrites what the arguments name; the first mistake
 * leaves through reject() as an exception, so a caller never gets half-read options. usage() takes
 * the measurements' lines from outside and wraps them into two columns.
 */
#include "BenchOptions.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Being noreturn, it lets callers go on after the check without a return value for the failed
// case.
[[noreturn]] void reject(const QString& message)
{
    throw std::invalid_argument(message.toStdString());
}

// "100_000" and "100,000" both give 100000. A number too large for an int fails in toInt() and is
// refused like a word. The message quotes the text as typed, not the stripped digits.
int positiveNumber(const QString& text, const QString& what, int minimum)
{
    bool ok = false;
    // Digit group separators make large counts easier to type.
    QString digits = text;
    digits.remove(u'_').remove(u',');
    const int value = digits.toInt(&ok);
    if (!ok || value < minimum)
        reject(QStringLiteral("%1 must be a whole number of at least %2, not \"%3\"")
                   .arg(what)
                   .arg(minimum)
                   .arg(text));
    return value;
}

} // namespace

BenchOptions BenchOptions::parse(const QStringList& arguments)
{
    BenchOptions options;
    bool haveEntries = false;
    // Index 0 is the program's name, so the caller passes the complete argument list.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Moves i on to the value, so that the loop doesn't read it again as an argument. The next
        // argument is taken whatever it looks like, even with a leading dash.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                reject(QStringLiteral("%1 needs a value").arg(arg));
            return arguments[++i];
        };
        // Help doesn't end the parsing; a mistake further along still throws.
        if (arg == u"-h" || arg == u"--help") {
            options.help = true;
        } else if (arg == u"--runs") {
            options.runs = positiveNumber(value(), QStringLiteral("--runs"), 1);
        } else if (arg == u"--keep-file") {
            options.keepFile = value();
        } else if (arg == u"--dir") {
            options.directory = value();
        } else if (arg == u"--search") {
            options.searchText = value();
            if (options.searchText.isEmpty())
                reject(QStringLiteral("--search needs a text"));
        } else if (arg == u"--only") {
            // Empty parts vanish, so "a,,b" gives two names. Whether a measurement of that name
            // exists is not checked here.
            options.only = value().split(u',', Qt::SkipEmptyParts);
        } else if (arg.startsWith(u'-')) {
            reject(QStringLiteral("unknown option %1 (see --help)").arg(arg));
        } else if (!haveEntries) {
            options.entries = positiveNumber(arg, QStringLiteral("the entry count"), 1);
            haveEntries = true;
        } else {
            reject(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        }
    }
    // Checked after the loop, so the order of the two options doesn't matter.
    if (!options.keepFile.isEmpty() && !options.directory.isEmpty())
        reject(QStringLiteral("--keep-file and --dir both name the folder; give one"));
    return options;
}

QString BenchOptions::usage(const QStringList& measurementLines)
{
    QString text = QStringLiteral(
        "Usage: ordalis-bench [N] [options]\n"
        "\n"
        "Generates an address file of N entries (default 100000) from a fixed seed,\n"
        "so that a given N always gives the same file, and times the work on it.\n"
        "Every figure is the median of the timed runs after one warm-up run, in\n"
        "milliseconds, printed beside its floor (the least any program must do\n"
        "for the same result) and the ratio of the two. A Markdown version of\n"
        "the tables follows at the end.\n"
        "\n"
        "Options:\n"
        "  --runs K          timed runs per figure (default 5)\n"
        "  --keep-file PATH  write the generated file to PATH and keep it; the\n"
        "                    other files are written beside it and removed\n"
        "  --dir DIR         work in DIR instead of a fresh scratch folder\n"
        "                    under the system's temporary folder (removed after)\n"
        "  --search TEXT     text typed into the search, one keystroke per\n"
        "                    letter (default \"muel\")\n"
        "  --only LIST       run only the named measurements, comma-separated\n"
        "  -h, --help        this text\n"
        "\n"
        "Measurements:\n");
    // Each line is "name description"; the description wraps under itself.
    constexpr qsizetype Width = 78;
    // The column where descriptions start. The 4 covers two leading spaces and at least two
    // between name and text: a name of 12 letters moves it to 16, while "add-row" with 7 stays at
    // the minimum of 12.
    qsizetype indent = 12;
    for (const QString& line : measurementLines)
        indent = std::max(indent, line.indexOf(u' ') + 4);
    for (const QString& line : measurementLines) {
        const qsizetype gap = line.indexOf(u' ');
        QString row =
            QString(QStringLiteral("  ") + line.left(gap)).leftJustified(indent - 1) + u' ';
        bool rowHasWord = false;
        for (const QString& word : line.mid(gap + 1).split(u' ', Qt::SkipEmptyParts)) {
            // A row of 70 characters still takes a word of 7 (70 + 1 + 7 = 78), but one of 8
            // wraps. The first word of a row is placed however long it is; otherwise an overlong
            // word would leave an empty row before it.
            if (rowHasWord && row.size() + 1 + word.size() > Width) {
                text += row + u'\n';
                row = QString(indent, u' ');
                rowHasWord = false;
            }
            if (rowHasWord)
                row += u' ';
            row += word;
            rowHasWord = true;
        }
        // The loop writes a row only when the next word doesn't fit, so the last one is written
        // here.
        text += row + u'\n';
    }
    return text;
}
