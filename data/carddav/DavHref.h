#pragma once

#include <QString>
#include <QUrl>

// References to a server's resources as one canonical text, so that an href
// from a listing, one from a Location header and one the sync status kept
// compare equal: an absolute path whose segments are percent-encoded in one
// way only (every byte but the unreserved characters, the sub-delimiters,
// ':' and '@'), with "." and ".." resolved, no empty segment at the start ("//" would
// read as a host) and an encoded '/' kept encoded.
class DavHref final
{
public:
    DavHref() = delete;

    // The canonical path of `href` (an absolute URL, an absolute path or a
    // path relative to `base`), or an empty text when it is no URL or names
    // another scheme, host or port than `base`.
    static QString path(const QUrl& base, const QString& href);
    // `href` resolved against `base`, whatever origin it names (for telling
    // the user where a server pointed to).
    static QUrl resolved(const QUrl& base, const QString& href);
    // The URL of a canonical `path` on `origin`'s scheme, host and port.
    static QUrl url(const QUrl& origin, const QString& path);
    // Same scheme, host (case aside) and port (the scheme's default filled in).
    static bool sameOrigin(const QUrl& a, const QUrl& b);
    // The canonical form of an already absolute, percent-encoded path.
    static QString canonical(const QByteArray& encodedPath);
};
