// Any bytes as a server's multi-status answer: reading either gives a
// DavError of kind Protocol or a result whose hrefs are canonical paths of
// the server asked (reading them again gives themselves) and whose
// statuses are real HTTP statuses or 0; the same bytes as an href read
// the same way twice.

#include "DavError.h"
#include "DavHref.h"
#include "MultiStatus.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QUrl Base(QStringLiteral("https://dav.example.org/anna/kontakte/"));

void checkHref(const QString& href)
{
    if (href.isEmpty())
        return;
    if (!href.startsWith(u'/') || DavHref::path(Base, href) != href)
        std::abort();
}

void checkStatus(int status)
{
    if (status != 0 && (status < 100 || status > 999))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString asHref = QString::fromUtf8(bytes);
    const QString path = DavHref::path(Base, asHref);
    checkHref(path);
    const QString canonical = DavHref::canonical(bytes);
    if (DavHref::canonical(canonical.toLatin1()) != canonical)
        std::abort();

    try {
        const MultiStatus status = MultiStatus::parse(bytes, Base);
        for (const DavResponse& response : status.responses()) {
            checkHref(response.href);
            checkStatus(response.status);
            for (const DavPropStat& propStat : response.propStats) {
                checkStatus(propStat.status);
                for (const DavProperty& property : propStat.properties) {
                    if (property.name.isEmpty())
                        std::abort();
                    for (const QString& href : property.hrefs)
                        checkHref(href);
                    for (const QUrl& foreign : property.foreignHrefs)
                        if (DavHref::sameOrigin(foreign, Base))
                            std::abort();
                }
            }
        }
    } catch (const DavError& error) {
        if (error.kind() != DavError::Kind::Protocol)
            std::abort();
    }
    return 0;
}
