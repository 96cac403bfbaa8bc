/*
 * Writes a folder tree and a configuration for the external vdirsyncer command, then runs that
 * command as a child process. The constructor does all the preparation, so that the other methods
 * need only a pair's name: it is at once the name of the configuration section, of the card folder
 * and of the status file. A pair is discovered before its first sync, and forgetting it leads back
 * to the state before that sync on this side; the server's book is not touched.
 */
#include "VdirsyncerPeer.h"

#include "Contact.h"
#include "ContactExport.h"
#include "ContactUid.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <stdexcept>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray quoted(const QString& text)
{
    // Backslashes are doubled before the quotes are escaped: the other order would double the
    // backslash that escapes a quote. The text a"b\c becomes "a\"b\\c".
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return '"' + escaped.toUtf8() + '"';
}

QByteArray pair(const QString& name, const QString& folder, const VdirsyncerPeer::Book& book)
{
    // Both storages are named after the pair: "hoch" gives hoch_lokal as side a and hoch_server as
    // side b. In a conflict the folder wins, so no run stops for a decision.
    return "[pair " + name.toUtf8() + "]\na = \"" + name.toUtf8() + "_lokal\"\nb = \"" +
           name.toUtf8() +
           "_server\"\ncollections = null\nconflict_resolution = \"a wins\"\n\n"
           "[storage " +
           name.toUtf8() + "_lokal]\ntype = \"filesystem\"\npath = " + quoted(folder + u'/') +
           "\nfileext = \".vcf\"\n\n[storage " + name.toUtf8() +
           "_server]\ntype = \"carddav\"\nurl = " + quoted(book.url.toString()) +
           "\nusername = " + quoted(book.user) + "\npassword = " + quoted(book.password) + "\n\n";
}

} // namespace

VdirsyncerPeer::VdirsyncerPeer(const QString& folder, const QList<Contact>& entries,
                               const Book& empty, const Book& full)
    : m_folder(folder)
    , m_config(folder + QStringLiteral("/config"))
{
    for (const QString& sub :
         {QStringLiteral("hoch"), QStringLiteral("runter"), QStringLiteral("status")})
        QDir().mkpath(folder + u'/' + sub);
    // The same entries as the address file, one card a file, each under
    // the UID an export gives it.
    QList<Contact> book = entries;
    // The UIDs go into a copy, as the caller's list is const.
    ContactUid::assign(book);
    for (const Contact& contact : book)
        write(cards(QStringLiteral("hoch")) + u'/' + contact.uid + QStringLiteral(".vcf"),
              ContactExport::bytes({contact}, ContactExport::Format::VCard30));
    write(m_config, "[general]\nstatus_path = " + quoted(folder + QStringLiteral("/status/")) +
                        "\n\n" +
                        pair(QStringLiteral("hoch"), cards(QStringLiteral("hoch")), empty) +
                        pair(QStringLiteral("runter"), cards(QStringLiteral("runter")), full));
}

QString VdirsyncerPeer::cards(const QString& pair) const
{
    return m_folder + u'/' + pair;
}

void VdirsyncerPeer::discover(const QString& pair) const
{
    ChildRun::of(QStringLiteral("vdirsyncer"),
                 {QStringLiteral("-v"), QStringLiteral("WARNING"), QStringLiteral("-c"), m_config,
                  QStringLiteral("discover"), pair},
                 QProcessEnvironment::systemEnvironment(), m_folder);
}

ChildRun VdirsyncerPeer::sync(const QString& pair) const
{
    return ChildRun::of(QStringLiteral("vdirsyncer"),
                        {QStringLiteral("-v"), QStringLiteral("WARNING"), QStringLiteral("-c"),
                         m_config, QStringLiteral("sync"), pair},
                        QProcessEnvironment::systemEnvironment(), m_folder);
}

void VdirsyncerPeer::forget(const QString& pair) const
{
    // The status remembers which cards both sides had. Were it kept, the emptied folder would look
    // like cards deleted here rather than like a folder never filled.
    QFile::remove(m_folder + QStringLiteral("/status/") + pair + QStringLiteral(".items"));
    QDir folder(cards(pair));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}
