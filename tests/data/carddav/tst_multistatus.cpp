/*
 * Feeds hrefs, URLs and XML bodies to DavHref and MultiStatus and compares what comes out; no
 * server takes part. DavHref turns each spelling of a resource into one canonical path, and
 * MultiStatus uses such paths for the hrefs it reads, so a response can be found by plain text
 * comparison. Hrefs are resolved against Base, which also sets the origin they must belong to. The
 * tests on bodies start from correct answers, go on to status lines that cannot be read, and end
 * with input that must throw a DavError instead of giving a partial result.
 */
#include "DavError.h"
#include "DavHref.h"
#include "MultiStatus.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The slash at the end matters: "a.vcf" resolves to /anna/kontakte/a.vcf, whereas without it the
// last segment would be replaced and the result would be /anna/a.vcf.
const QUrl Base(u"https://dav.example.org/anna/kontakte/"_s);

} // namespace

class TestMultiStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void href_data();
    void href();
    void canonical_data();
    void canonical();
    void sameOrigin_data();
    void sameOrigin();
    void properties();
    void syncAnswer();
    void statusLines_data();
    void statusLines();
    void junk_data();
    void junk();
};

// An empty path in the second column means the href is refused because it belongs to another
// origin.
void TestMultiStatus::href_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("path");

    QTest::newRow("absolute path") << u"/anna/kontakte/a.vcf"_s << u"/anna/kontakte/a.vcf"_s;
    QTest::newRow("relative") << u"a.vcf"_s << u"/anna/kontakte/a.vcf"_s;
    QTest::newRow("absolute URL") << u"https://dav.example.org/anna/kontakte/a.vcf"_s
                                  << u"/anna/kontakte/a.vcf"_s;
    // Host names ignore case and 443 is the default port of https, so this is the origin of Base
    // although the text differs twice.
    QTest::newRow("host in capitals") << u"https://DAV.Example.ORG:443/x/"_s << u"/x/"_s;
    QTest::newRow("encoded as UTF-8")
        << u"/anna/J%C3%BCrgen%20M.vcf"_s << u"/anna/J%C3%BCrgen%20M.vcf"_s;
    // Escapes that stay are written with capital digits: %c3%bc and %C3%BC name the same two bytes
    // and must not become two resources.
    QTest::newRow("lower-case escapes")
        << u"/anna/J%c3%bcrgen%20M.vcf"_s << u"/anna/J%C3%BCrgen%20M.vcf"_s;
    QTest::newRow("not encoded") << u"/anna/Jürgen M.vcf"_s << u"/anna/J%C3%BCrgen%20M.vcf"_s;
    // Characters that a path may hold as they are lose their escapes: %61 is "a", %2D is "-", %40
    // is "@" and %3A is ":".
    QTest::newRow("needless escapes") << u"/%61nna/a%2Db%40c%3A.vcf"_s << u"/anna/a-b@c:.vcf"_s;
    QTest::newRow("sub-delimiters") << u"/a/b+c;d=e!.vcf"_s << u"/a/b+c;d=e!.vcf"_s;
    // Decoding %2F would turn the single segment "b/c.vcf" into two and so name another resource.
    QTest::newRow("encoded slash stays") << u"/a/b%2Fc.vcf"_s << u"/a/b%2Fc.vcf"_s;
    QTest::newRow("dot segments") << u"/a/./b/../c.vcf"_s << u"/a/c.vcf"_s;
    // Dot segments are taken out after decoding: %2E%2E is "..", which removes "a" and leaves
    // /c.vcf.
    QTest::newRow("encoded dots") << u"/a/%2E%2E/c.vcf"_s << u"/c.vcf"_s;
    QTest::newRow("above the root") << u"/../../x"_s << u"/x"_s;
    QTest::newRow("query and fragment dropped") << u"/a/b.vcf?x=1#f"_s << u"/a/b.vcf"_s;
    QTest::newRow("blanks around") << u"\n  /a/b.vcf \t"_s << u"/a/b.vcf"_s;
    // FF and FE never occur in UTF-8, so these bytes cannot become text; their escapes are kept
    // and the path still names the same resource.
    QTest::newRow("invalid UTF-8 kept as bytes") << u"/a/%FF%FE.vcf"_s << u"/a/%FF%FE.vcf"_s;
    QTest::newRow("another host") << u"https://evil.example.org/a.vcf"_s << QString();
    QTest::newRow("another port") << u"https://dav.example.org:8443/a.vcf"_s << QString();
    QTest::newRow("another scheme") << u"http://dav.example.org/a.vcf"_s << QString();
}

// Every form a server writes the same resource in reads as one text, and
// that text reads as itself again.
void TestMultiStatus::href()
{
    QFETCH(QString, href);
    QFETCH(QString, path);

    QCOMPARE(DavHref::path(Base, href), path);
    // A refused href has no path that could be read a second time, so the repeat is left out for
    // it.
    if (!path.isEmpty())
        QCOMPARE(DavHref::path(Base, path), path);
}

// Here the path is taken alone, with no base to resolve against, so a missing leading slash has to
// be supplied.
void TestMultiStatus::canonical_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("path");

    QTest::newRow("no leading slash") << QByteArray("a/b") << u"/a/b"_s;
    QTest::newRow("dots alone") << QByteArray("..") << u"/"_s;
    QTest::newRow("encoded dots, no slash") << QByteArray("%2e%2E/x") << u"/x"_s;
    QTest::newRow("empty") << QByteArray() << u"/"_s;
    // An empty segment in the middle is part of the name and stays, unlike the one at the start in
    // the next row.
    QTest::newRow("empty segments kept") << QByteArray("/a//b/") << u"/a//b/"_s;
    // Dropping the dot from "/.//x" would leave "//x", which a URL reference reads as the host x.
    // The empty first segment therefore goes too.
    QTest::newRow("no empty segment first") << QByteArray("/.//x") << u"/x"_s;
}

// The canonical form of a canonical form is itself.
void TestMultiStatus::canonical()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, path);

    QCOMPARE(DavHref::canonical(encoded), path);
    // The expected paths hold only ASCII, anything else being escaped, so toLatin1 loses nothing.
    QCOMPARE(DavHref::canonical(path.toLatin1()), path);
}

void TestMultiStatus::sameOrigin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("paths differ") << u"http://127.0.0.1:5232/a"_s << u"http://127.0.0.1:5232/b"_s
                                  << true;
    QTest::newRow("default port") << u"https://h.de/"_s << u"https://h.de:443/x"_s << true;
    QTest::newRow("case of the host") << u"https://H.de/"_s << u"https://h.DE/"_s << true;
    QTest::newRow("port") << u"http://127.0.0.1:5232/"_s << u"http://127.0.0.1:5233/"_s << false;
    QTest::newRow("loopback address")
        << u"http://127.0.0.1:5232/"_s << u"http://127.0.0.2:5232/"_s << false;
    QTest::newRow("name and address")
        << u"http://127.0.0.1:5232/"_s << u"http://localhost:5232/"_s << false;
    // Port 80 is written out on one side and the default of http on the other. The ports agree, so
    // only the scheme can make the difference.
    QTest::newRow("scheme, port as default") << u"https://h.de:80/"_s << u"http://h.de/"_s << false;
    // What stands before the "@" is a user name; the host of the first URL is evil.de.
    QTest::newRow("user information is no host")
        << u"https://h.de@evil.de/"_s << u"https://h.de/"_s << false;
}

void TestMultiStatus::sameOrigin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);

    QCOMPARE(DavHref::sameOrigin(QUrl(a), QUrl(b)), same);
    // Asked both ways round, because the answer must not depend on which URL comes first.
    QCOMPARE(DavHref::sameOrigin(QUrl(b), QUrl(a)), same);
}

// Namespaces by URI whatever their prefix, one status per propstat, the
// text and the hrefs and elements inside a property.
void TestMultiStatus::properties()
{
    // The body mixes a prefix for DAV:, DAV: as the default namespace and a prefix declared on the
    // property itself. Its third response element lies in a foreign namespace and must not be
    // counted.
    const QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<x:multistatus xmlns:x="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
 <x:response>
  <x:href>/anna/kontakte/</x:href>
  <x:propstat>
   <x:prop>
    <x:displayname>  Kontakte &amp; Freunde </x:displayname>
    <x:resourcetype><x:collection/><C:addressbook/></x:resourcetype>
    <x:current-user-principal><x:href>../</x:href></x:current-user-principal>
    <other:getctag xmlns:other="http://calendarserver.org/ns/">ctag-7</other:getctag>
   </x:prop>
   <x:status>HTTP/1.1 200 OK</x:status>
  </x:propstat>
  <x:propstat>
   <x:prop><x:sync-token/></x:prop>
   <x:status>HTTP/1.1 404 Not Found</x:status>
  </x:propstat>
 </x:response>
 <response xmlns="DAV:"><href>https://dav.example.org/anna/kontakte/b%20c.vcf</href>
  <propstat><prop><getetag>"e1"</getetag>
   <C:address-data><![CDATA[BEGIN:VCARD
FN:B
END:VCARD
]]></C:address-data></prop><status>HTTP/1.1 200 OK</status></propstat>
  <unknown xmlns="urn:x"><deep><er/></deep></unknown>
 </response>
 <response xmlns="urn:not-dav"><href>/wrong-namespace</href></response>
</x:multistatus>)";

    const MultiStatus status = MultiStatus::parse(body, Base);
    QCOMPARE(status.responses().size(), 2);
    const DavResponse& book = status.responses()[0];
    QCOMPARE(book.href, u"/anna/kontakte/"_s);
    QCOMPARE(book.propStats.size(), 2);
    // The propstat with 404 stays in the list with its status, but property() below does not find
    // what it holds.
    QCOMPARE(book.propStats[1].status, 404);
    // The blanks around the text are dropped and the entity is resolved: "  Kontakte &amp; Freunde
    // " gives "Kontakte & Freunde".
    QCOMPARE(book.property(DavNs, u"displayname")->text, u"Kontakte & Freunde"_s);
    QVERIFY(book.property(DavNs, u"resourcetype")->contains(CardDavNs, u"addressbook"));
    QVERIFY(!book.property(DavNs, u"resourcetype")->contains(DavNs, u"addressbook"));
    // Hrefs inside a property are resolved like those of a response: "../" seen from
    // /anna/kontakte/ is /anna/.
    QCOMPARE(book.property(DavNs, u"current-user-principal")->hrefs, QStringList{u"/anna/"_s});
    QCOMPARE(book.property(CalendarServerNs, u"getctag")->text, u"ctag-7"_s);
    // A property the server does not have is no property.
    QVERIFY(!book.property(DavNs, u"sync-token"));

    const DavResponse& card = status.responses()[1];
    QCOMPARE(card.href, u"/anna/kontakte/b%20c.vcf"_s);
    QCOMPARE(card.property(DavNs, u"getetag")->text, u"\"e1\""_s);
    // The line break before the end of the CDATA section belongs to the card and must stay, unlike
    // the blanks around the display name.
    QCOMPARE(card.property(CardDavNs, u"address-data")->text, u"BEGIN:VCARD\nFN:B\nEND:VCARD\n"_s);
    // Compares addresses: the lookup returns a pointer to the response that status itself holds,
    // so it is valid no longer than status.
    QCOMPARE(status.response(u"/anna/kontakte/b%20c.vcf"_s), &card);
}

// A sync answer reports a removed resource by a status directly in its response and a changed one
// by a propstat. The two must stay distinguishable.
void TestMultiStatus::syncAnswer()
{
    const QByteArray body = R"(<multistatus xmlns="DAV:">
<response><href>/anna/kontakte/weg.vcf</href><status>HTTP/1.1 404 Not Found</status></response>
<response><href>/anna/kontakte/neu.vcf</href><propstat><prop><getetag>"2"</getetag></prop>
<status>HTTP/1.1 200 OK</status></propstat></response>
<sync-token>http://radicale.org/ns/sync/abc</sync-token></multistatus>)";

    const MultiStatus status = MultiStatus::parse(body, Base);
    QCOMPARE(status.syncToken(), u"http://radicale.org/ns/sync/abc"_s);
    QCOMPARE(status.responses().size(), 2);
    QCOMPARE(status.responses()[0].status, 404);
    QVERIFY(status.responses()[0].propStats.isEmpty());
    // 0 stands for no status at this level; the 200 of this resource belongs to its propstat.
    QCOMPARE(status.responses()[1].status, 0);
}

void TestMultiStatus::statusLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");

    QTest::newRow("usual") << u"HTTP/1.1 200 OK"_s << 200;
    QTest::newRow("no reason") << u" HTTP/1.1 507 "_s << 507;
    // Exactly three digits are a code: 2000 must not be cut to 200, which would make the property
    // count as found.
    QTest::newRow("four digits") << u"HTTP/1.1 2000 OK"_s << 0;
    QTest::newRow("no code") << u"HTTP/1.1 OK"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("below 100") << u"HTTP/1.1 099 x"_s << 0;
}

// A propstat whose status cannot be read counts as not found.
void TestMultiStatus::statusLines()
{
    QFETCH(QString, line);
    QFETCH(int, status);

    const QByteArray body = "<multistatus xmlns=\"DAV:\"><response><href>/a</href><propstat>"
                            "<prop><getetag>1</getetag></prop><status>" +
                            line.toUtf8() + "</status></propstat></response></multistatus>";
    const MultiStatus parsed = MultiStatus::parse(body, Base);
    QCOMPARE(parsed.responses().size(), 1);
    QCOMPARE(parsed.responses()[0].propStats[0].status, status);
    // Only 200 makes the property visible. The row with 507 is read correctly and still yields no
    // property.
    QCOMPARE(parsed.responses()[0].property(DavNs, u"getetag") != nullptr, status == 200);
}

void TestMultiStatus::junk_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("HTML") << QByteArray("<html><body>Fehler</body></html>");
    // The length is given because the first byte is NUL, where the constructor without a length
    // would stop and leave an empty body. Two bytes, a blank and seven letters make 10.
    QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10);
    QTest::newRow("cut off") << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a");
    QTest::newRow("wrong root namespace") << QByteArray("<multistatus><response/></multistatus>");
    // Here b would grow to 8 times 8, or 64, letters. That is harmless in size, so the refusal
    // cannot depend on how large the expansion gets.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<multistatus xmlns=\"DAV:\">&b;</multistatus>");
    QTest::newRow("too deep") << "<multistatus xmlns=\"DAV:\">" +
                                     QByteArray(200, 'x').replace("x", "<a>") + "</multistatus>";
}

void TestMultiStatus::junk()
{
    QFETCH(QByteArray, body);

    try {
        MultiStatus::parse(body, Base);
        // Reached only when parse returns. QFAIL leaves the function, and the handler below
        // catches nothing but a DavError, so any other exception fails the test too.
        QFAIL("junk read as a multi-status");
    } catch (const DavError& error) {
        QCOMPARE(error.kind(), DavError::Kind::Protocol);
        // The message names the host, which the parser can know only from the base address it is
        // given.
        QVERIFY(error.text().contains(u"dav.example.org"_s));
    }
}

QTEST_GUILESS_MAIN(TestMultiStatus)
#include "tst_multistatus.moc"
