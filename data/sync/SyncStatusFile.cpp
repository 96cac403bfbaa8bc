/*
 * Turns a sync status into lines of text and back, and finds, reads, writes and removes the side
 * file that holds it. The lines have a fixed order: a head with the version, the account, the
 * states with one line per contact, and an end line with a digest of all before it. Serializing
 * and parsing mirror each other, so a change to one needs the same change in the other. The parser
 * throws a UserError at the first thing that doesn't fit. Reading, writing and removing share one
 * search for an existing file, so they agree on its place.
 */
#include "SyncStatusFile.h"

#include "AtomicFile.h"
#include "ContentDigest.h"
#include "FileError.h"
#include "SideFolder.h"
#include "UserError.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView Magic = "Ordalis-Abgleich";
constexpr int Version = 1;
// Far beyond any book's status (some 300 bytes a contact): a larger file is
// no status, and reading it whole could take all the memory there is.
constexpr qint64 MaxBytes = qint64(1) << 30;

// Encodes a text as one word without blanks, since the parser splits lines at spaces. An empty
// text becomes "-", so a real hyphen is escaped too: "a b-c" gives "a%20b%2Dc", and "-" gives
// "%2D".
QByteArray word(const QString& text)
{
    if (text.isEmpty())
        return "-";
    // Slashes, colons and at signs stay, so that addresses remain readable.
    return text.toUtf8().toPercentEncoding("/:@", "-");
}

// Takes the lowest four bits each round and fills the buffer from the right, so leading zeros
// stay: 31 gives fourteen zeros and "1f". hash() accepts nothing but 16 lowercase digits.
void appendHex(QByteArray& out, std::uint64_t value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    char text[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[i] = Digits[value & 0xF];
    out.append(text, 16);
}

QByteArray hex(std::uint64_t value)
{
    QByteArray out;
    appendHex(out, value);
    return out;
}

QByteArray place(const SyncRecord& record)
{
    switch (record.place) {
    case SyncRecord::Place::Row:
        return QByteArray::number(record.row);
    case SyncRecord::Place::DeletedHere:
        return "G";
    case SyncRecord::Place::Unlocated:
        break;
    }
    return "?";
}

std::uint64_t digestOf(QByteArrayView bytes)
{
    ContentDigest digest;
    digest.add(bytes.data(), size_t(bytes.size()));
    return digest.result();
}

// Reads the lines of a status, with the position of each for the message.
class Parser final
{
public:
    // Cuts the bytes into lines that stay views into them, and keeps the path by reference, so
    // both must outlive the parser. Blank lines are dropped but still counted, so that messages
    // name the line an editor shows.
    Parser(QByteArrayView bytes, const QString& path)
        : m_path(path)
    {
        qsizetype start = 0;
        int number = 0;
        while (start < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            ++number;
            QByteArrayView line = bytes.sliced(start, end - start);
            // Line ends changed to CR LF do no harm: digestOfLines() works on the bare lines and
            // puts a plain "\n" back after each.
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                m_lines.append({line, number});
            start = end + 1;
        }
    }

    SyncStatus parse()
    {
        SyncStatus status;
        const QList<QByteArrayView> head = words(Magic, 1);
        bool known = false;
        const int version = head[0].toInt(&known);
        if (!known || version <= 0)
            fail();
        // Checked before any other line is read, because a newer version may lay them out
        // differently and must not be reported as damage.
        if (version > Version)
            throw UserError(u"Die Abgleichsdatei „"_s + m_path +
                            u"“ stammt von einer neueren Ordalis-Version und wird nicht "
                            u"verändert."_s);

        const QList<QByteArrayView> account = words("konto", 5);
        status.account = {text(account[0]), text(account[1]), text(account[2]), text(account[3]),
                          text(account[4])};
        // at() only looks, so state() reads the same line again and refuses any keyword but
        // "stand". A third state fails before it is read.
        while (at() != "ende") {
            if (status.states.size() == 2)
                fail();
            status.states.push_back(state());
        }
        const qsizetype contentEnd = m_next;
        const QList<QByteArrayView> end = words("ende", 1);
        // A line after the end is damage as well, and the message should point at it rather than
        // at the end line.
        if (m_next != m_lines.size())
            m_current = m_lines[m_next].number;
        if (m_next != m_lines.size() || digestOfLines(contentEnd) != hash(end[0]))
            fail();
        return status;
    }

private:
    struct Line
    {
        QByteArrayView text;
        int number;
    };

    [[noreturn]] void fail() const
    {
        const int line = m_current > 0       ? m_current
                         : m_lines.isEmpty() ? 1
                                             : m_lines.constLast().number;
        throw UserError(u"Die Abgleichsdatei „"_s + m_path + u"“ ist beschädigt (Zeile "_s +
                        QString::number(line) +
                        u"). Ordalis gleicht nicht ab, solange sie so ist; „Ordalis "
                        u"--sync-off“ entfernt das Konto, danach kann es neu eingerichtet "
                        u"werden."_s);
    }

    // The keyword of the next line, empty at the end.
    QByteArrayView at()
    {
        if (m_next >= m_lines.size())
            fail();
        m_current = m_lines[m_next].number;
        const QByteArrayView line = m_lines[m_next].text;
        const qsizetype space = line.indexOf(' ');
        return space < 0 ? line : line.first(space);
    }

    // The next line, which must start with `keyword` and hold `count` more
    // words (or as many as `alternative`).
    QList<QByteArrayView> words(QByteArrayView keyword, int count, int alternative = -1)
    {
        if (m_next >= m_lines.size())
            fail();
        m_current = m_lines[m_next].number;
        const QByteArrayView line = m_lines[m_next].text;
        QList<QByteArrayView> found;
        qsizetype start = 0;
        // Running up to and including the line's size makes a trailing space yield an empty piece,
        // which fails like a doubled space: in "k a " the last start is 4, the size of the line.
        while (start <= line.size()) {
            qsizetype end = line.indexOf(' ', start);
            if (end < 0)
                end = line.size();
            const QByteArrayView piece = line.sliced(start, end - start);
            if (piece.isEmpty())
                fail();
            found.append(piece);
            start = end + 1;
        }
        // The default alternative of -1 matches no size, so without one the line must hold exactly
        // `count` words. m_next moves only after this check.
        if (found.takeFirst() != keyword || (found.size() != count && found.size() != alternative))
            fail();
        ++m_next;
        return found;
    }

    // The counterpart of word(). A bare hyphen inside a text fails, as word() escapes it; so does
    // any other character that word() would not have left as it is.
    QString text(QByteArrayView encoded) const
    {
        if (encoded == "-")
            return {};
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            const char c = encoded[i];
            if (c == '%') {
                if (i + 2 >= encoded.size() || !isHex(encoded[i + 1]) || !isHex(encoded[i + 2]))
                    fail();
                i += 2;
            } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '~' || c == '/' ||
                         c == ':' || c == '@')) {
                fail();
            }
        }
        const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toByteArray());
        // Stateless makes an incomplete UTF-8 sequence at the end an error instead of something
        // kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(bytes);
        if (decoder.hasError() || decoded.isEmpty())
            fail();
        return decoded;
    }

    static bool isHex(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    std::uint64_t hash(QByteArrayView encoded) const
    {
        if (encoded.size() != 16)
            fail();
        std::uint64_t value = 0;
        for (const char c : encoded) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                fail();
            value = value << 4 | std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return value;
    }

    SyncState state()
    {
        SyncState state;
        const QList<QByteArrayView> head = words("stand", 3);
        state.fileDigest = hash(head[0]);
        state.token = text(head[1]);
        bool number = false;
        const qlonglong count = head[2].toLongLong(&number);
        // Every contact takes a line: a count beyond the lines left is damage,
        // caught before anything is reserved for it.
        if (!number || count < 0 || count > m_lines.size() - m_next ||
            head[2] != QByteArray::number(count))
            fail();
        QSet<QString> uids;
        QSet<QString> hrefs;
        QSet<int> rows;
        state.records.reserve(size_t(count));
        for (qlonglong i = 0; i < count; ++i) {
            // Four words for UID, href, version and place, then five hashes; five more follow only
            // where the saved cells differ from the synced ones.
            const QList<QByteArrayView> fields = words("k", 9, 14);
            SyncRecord record;
            record.uid = text(fields[0]);
            record.href = text(fields[1]);
            record.etag = text(fields[2]);
            readPlace(fields[3], record);
            for (int c = 0; c < 5; ++c)
                record.synced[size_t(c)] = hash(fields[4 + c]);
            record.saved = record.synced;
            if (fields.size() == 14) {
                for (int c = 0; c < 5; ++c)
                    record.saved[size_t(c)] = hash(fields[9 + c]);
            }
            // One contact per UID, per href and per row: anything else would
            // pair two contacts with one card or one row.
            const auto once = [](auto& seen, const auto& value) {
                const qsizetype before = seen.size();
                seen.insert(value);
                return seen.size() > before;
            };
            // UID and href may not be empty, but the etag may. Rows are compared only for records
            // that stand in one; "G" and "?" can occur repeatedly.
            if (record.uid.isEmpty() || record.href.isEmpty() || !once(uids, record.uid) ||
                !once(hrefs, record.href) ||
                (record.place == SyncRecord::Place::Row && !once(rows, record.row)))
                fail();
            state.records.push_back(std::move(record));
        }
        return state;
    }

    void readPlace(QByteArrayView field, SyncRecord& record) const
    {
        if (field == "G") {
            record.place = SyncRecord::Place::DeletedHere;
            return;
        }
        if (field == "?") {
            record.place = SyncRecord::Place::Unlocated;
            return;
        }
        bool number = false;
        const qlonglong row = field.toLongLong(&number);
        // The upper bound keeps the cast to int below from changing the number. Row 0 is refused,
        // as data rows begin at 1, and so are other spellings such as "07" or "+7".
        if (!number || row < 1 || row > INT_MAX || field != QByteArray::number(row))
            fail();
        record.place = SyncRecord::Place::Row;
        record.row = int(row);
    }

    std::uint64_t digestOfLines(qsizetype count) const
    {
        ContentDigest digest;
        for (qsizetype i = 0; i < count; ++i) {
            digest.add(m_lines[i].text.data(), size_t(m_lines[i].text.size()));
            digest.add("\n", 1);
        }
        return digest.result();
    }

    const QString& m_path;
    QList<Line> m_lines;
    qsizetype m_next = 0;
    // The number of the line being read, for the message.
    int m_current = 0;
};

// The first home with a status wins. exists() follows links, so a link whose target is gone is
// tested for separately; it would otherwise pass for no status at all.
QString existingPath(const QString& addressFile)
{
    for (const QString& home : SideFolder::homes(addressFile)) {
        const QString path = home + QStringView(SyncStatusFile::Suffix);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            return path;
    }
    return {};
}

} // namespace

QByteArray SyncStatusFile::serialized(const SyncStatus& status)
{
    QByteArray out = Magic.toByteArray() + ' ' + QByteArray::number(Version) + '\n';
    size_t records = 0;
    for (const SyncState& state : status.states)
        records += state.records.size();
    out.reserve(qsizetype(256 + records * 200));
    const SyncAccount& account = status.account;
    out += "konto " + word(account.serverUrl) + ' ' + word(account.user) + ' ' +
           word(account.bookUrl) + ' ' + word(account.bookName) + ' ' + word(account.pinnedSha256) +
           '\n';
    for (const SyncState& state : status.states) {
        out += "stand " + hex(state.fileDigest) + ' ' + word(state.token) + ' ' +
               QByteArray::number(qulonglong(state.records.size())) + '\n';
        for (const SyncRecord& record : state.records) {
            out += "k " + word(record.uid) + ' ' + word(record.href) + ' ' + word(record.etag) +
                   ' ' + place(record);
            for (const std::uint64_t hash : record.synced) {
                out += ' ';
                appendHex(out, hash);
            }
            // The parser tells the two forms apart by the number of words alone, so either all
            // five saved hashes are written or none.
            if (record.saved != record.synced) {
                for (const std::uint64_t hash : record.saved) {
                    out += ' ';
                    appendHex(out, hash);
                }
            }
            out += '\n';
        }
    }
    // The digest is worked out before the end line is appended, so it covers everything up to the
    // line break before "ende".
    out += "ende " + hex(digestOf(out)) + '\n';
    return out;
}

SyncStatus SyncStatusFile::parsed(QByteArrayView bytes, const QString& path)
{
    return Parser(bytes, path).parse();
}

QString SyncStatusFile::pathFor(const QString& addressFile)
{
    const QString existing = existingPath(addressFile);
    return existing.isEmpty() ? SideFolder::home(addressFile) + QStringView(Suffix) : existing;
}

// No file gives nullopt, while one that is there but can't be read throws, so that a read error
// isn't taken for a sync never set up.
std::optional<QByteArray> SyncStatusFile::bytes(const QString& addressFile)
{
    const QString path = existingPath(addressFile);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::fromErrno(errno == 0 ? EACCES : errno, path);
    if (file.size() > MaxBytes)
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError::fromErrno(EIO, path);
    return bytes;
}

std::optional<SyncStatus> SyncStatusFile::read(const QString& addressFile)
{
    const std::optional<QByteArray> raw = bytes(addressFile);
    if (!raw)
        return std::nullopt;
    return parsed(*raw, pathFor(addressFile));
}

QByteArray SyncStatusFile::write(const QString& addressFile, const SyncStatus& status)
{
    // An existing status is replaced where it stands; writing to another home could leave two, and
    // the lookup might then find the old one.
    const QString existing = existingPath(addressFile);
    const QString home = existing.isEmpty() ? SideFolder::home(addressFile)
                                            : existing.chopped(QStringView(Suffix).size());
    const QByteArray bytes = serialized(status);
    AtomicFile file(home + QStringView(Suffix), 0600u, home);
    file.write(bytes.constData(), bytes.size());
    file.commit();
    return bytes;
}

void SyncStatusFile::remove(const QString& addressFile)
{
    // existingPath() gives one hit at a time, so it is asked again until no home holds a status;
    // stopping after the first could bring another one to light.
    for (QString path = existingPath(addressFile); !path.isEmpty();
         path = existingPath(addressFile)) {
        // unlink() takes away a link itself, not its target. A file already gone is what was
        // wanted, so ENOENT just leads to the next look.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throw FileError::fromErrno(errno, path);
    }
}
