// The secret store from a process of its own, in whatever session its
// environment names: store (the password on standard input), read or
// remove the password of an account. Exit 0 done, 3 nothing stored, 1 with
// the German error on standard error.

#include "SecretStore.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return 2;
    SecretStore store;
    store.setTimeout(std::chrono::seconds(20));
    try {
        const QString& command = arguments[1];
        const QString& account = arguments[2];
        if (command == u"store") {
            QFile input;
            if (!input.open(stdin, QIODevice::ReadOnly))
                return 2;
            store.store(account, QString::fromUtf8(input.readAll()));
        } else if (command == u"read") {
            const std::optional<QString> password = store.read(account);
            if (!password)
                return 3;
            std::fputs(password->toUtf8().constData(), stdout);
        } else if (command == u"remove") {
            store.remove(account);
        } else {
            return 2;
        }
    } catch (const UserError& error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
    return 0;
}
