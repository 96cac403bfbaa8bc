#pragma once

#include <QString>
#include <QStringList>

// The user's own folder for the names running windows meet by: the socket
// a later start hands its files through, and the locks that tell a window
// is there. Nobody else may create a name in it, so nobody else can answer
// in a window's place or take its name first. It is the first of these
// that is the user's alone (a real folder, not a link, owned by the user,
// mode 0700):
//   $XDG_RUNTIME_DIR/ordalis, when $XDG_RUNTIME_DIR itself is such a folder;
//   ordalis-<uid> in the temporary folder (TMPDIR, else /tmp);
//   run in the user's state folder ($XDG_STATE_HOME/ordalis), which other
//   users cannot take first.
class RuntimeFolder final
{
public:
    RuntimeFolder() = delete;

    // The folder to use, created when missing; empty when none of the
    // candidates can be made the user's own.
    static QString make();
    // Every candidate that exists and is the user's own, in order: a window
    // started with another environment may have chosen a later one.
    static QStringList existing();

    // The name an address file's socket has in such a folder, made from
    // its canonical path, so that every way of naming the file meets.
    static QString nameFor(const QString& addressFile);
    static QString socketFor(const QString& folder, const QString& addressFile);
};
