/*
 * Brings the hrefs a server sends into one comparable form and decides whether they stay on the
 * same server. path() chains the steps: resolve against the base, check the origin, then
 * canonicalize; url() goes back from a path to a full address. The functions share no state.
 */
#include "DavHref.h"

#include <QList>

namespace {

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

} // namespace

// Decoding and re-encoding each segment gives equal paths one spelling: "/a%2Db/../c%40d/" becomes
// "/c@d/".
QString DavHref::canonical(const QByteArray& encodedPath)
{
    // A path that does not start with '/' is taken as if it did.
    const QList<QByteArray> parts =
        (encodedPath.startsWith('/') ? encodedPath : '/' + encodedPath).split('/');
    QList<QByteArray> segments;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray segment = QByteArray::fromPercentEncoding(parts[i]);
        const bool last = i + 1 == parts.size();
        if (segment == "." || segment == "..") {
            if (segment == ".." && !segments.isEmpty())
                segments.removeLast();
            // A final dot segment names a collection, so the slash stays: "/a/b/.." becomes "/a/".
            if (last)
                segments.append(QByteArray());
            continue;
        }
        // "//" at the start would read as a host name.
        if (segment.isEmpty() && segments.isEmpty() && !last)
            continue;
        segments.append(segment);
    }
    QByteArray path;
    for (const QByteArray& segment : segments)
        path += '/' + segment.toPercentEncoding("!$&'()*+,;=:@");
    if (path.isEmpty())
        path = "/";
    return QString::fromLatin1(path);
}

QUrl DavHref::resolved(const QUrl& base, const QString& href)
{
    const QUrl reference(href.trimmed(), QUrl::TolerantMode);
    if (!reference.isValid())
        return {};
    QUrl url = base.resolved(reference);
    url.setUserInfo({});
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// Empty when the href is invalid or leads to another origin.
QString DavHref::path(const QUrl& base, const QString& href)
{
    const QUrl url = resolved(base, href);
    if (!url.isValid() || !sameOrigin(url, base))
        return {};
    return canonical(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl DavHref::url(const QUrl& origin, const QString& path)
{
    QUrl url = origin;
    url.setUserInfo({});
    url.setQuery(QString());
    url.setFragment(QString());
    // The path is already percent-encoded; tolerant mode keeps "%20" instead of encoding its
    // percent sign again.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// Two URLs without a host never match, even if all else is equal.
bool DavHref::sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b) &&
           !a.host().isEmpty();
}
