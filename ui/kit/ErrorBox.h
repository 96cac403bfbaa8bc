#pragma once

#include <QString>

#include <exception>

class QWidget;

// The program's last resort for errors no handler deals with: a message box
// with the stop icon and an OK button, captioned with the program's name.
// The program goes on afterwards.
class ErrorBox final
{
public:
    static void show(const std::exception& error);

    // The German text the user reads for an error.
    static QString textOf(const std::exception& error);
    // "Ordalis" for ".../ordalis.bin": the file name up to its first full
    // stop, every letter after the first in lower case.
    static QString captionFor(const QString& executablePath);
    // Appends a full stop when the last character sorts after it.
    static QString withFullStop(const QString& text);

    // Runs a handler; an error escaping it is shown instead of ending the
    // program.
    template<typename Handler>
    static void guard(Handler&& handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            show(error);
        }
    }
};
