#!/usr/bin/env python3
"""A second CardDAV client that plays the user's phone, independent of
Ordalis's own: plain http.client against the server a test started.

usage: phone.py URL USER PASSWORD COMMAND ARGS...
Every HREF is a plain path, not percent-encoded ("/anna/buch/Jürgen M.vcf").
  put HREF FILE [--create]   PUT the card in FILE ("-" for stdin); --create
                             sends If-None-Match: *
  edit HREF OLD NEW          GET the card, replace the text OLD by NEW, PUT it
                             back with If-Match
  delete HREF                DELETE
  get HREF                   the card's bytes on stdout
  list BOOK                  {href: etag} of the book's cards as JSON
  mkbook HREF DISPLAYNAME [--calendar]
                             an address book (extended MKCOL), or a calendar
Prints {"status": N, "etag": ...} for the writes; exits 1 on a status >= 400
(except where noted), 2 on bad usage."""

import base64
import http.client
import json
import ssl
import sys
import urllib.parse
import xml.etree.ElementTree as ET

DAV = "{DAV:}"


def connect(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        return http.client.HTTPSConnection(parts.hostname, parts.port,
                                           context=ssl._create_unverified_context(),
                                           timeout=30)
    return http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)


class Phone:
    def __init__(self, url, user, password):
        self.url = url
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        self.auth = {"Authorization": "Basic " + token}

    def request(self, method, href, body=None, headers=None):
        connection = connect(self.url)
        all_headers = dict(self.auth)
        all_headers.update(headers or {})
        path = urllib.parse.quote(href, safe="/:@!$&'()*+,;=~")
        connection.request(method, path, body=body, headers=all_headers)
        response = connection.getresponse()
        data = response.read()
        etag = response.getheader("ETag")
        connection.close()
        return response.status, data, etag

    def put(self, href, card, create=False):
        headers = {"Content-Type": "text/vcard; charset=utf-8"}
        if create:
            headers["If-None-Match"] = "*"
        return self.request("PUT", href, card, headers)

    def list(self, book):
        body = ('<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/>'
                '<resourcetype/></prop></propfind>')
        status, data, _ = self.request("PROPFIND", book, body, {"Depth": "1"})
        if status != 207:
            raise SystemExit(f"PROPFIND {book}: {status}")
        cards = {}
        for response in ET.fromstring(data).iter(DAV + "response"):
            href = urllib.parse.unquote(response.find(DAV + "href").text)
            kind = response.find(f".//{DAV}resourcetype")
            if kind is not None and kind.find(DAV + "collection") is not None:
                continue
            etag = response.find(f".//{DAV}getetag")
            cards[href] = etag.text if etag is not None else None
        return cards


def report(status, etag=None):
    print(json.dumps({"status": status, "etag": etag}))
    return 1 if status >= 400 else 0


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    phone = Phone(argv[1], argv[2], argv[3])
    command, args = argv[4], argv[5:]
    if command == "put" and len(args) >= 2:
        card = sys.stdin.buffer.read() if args[1] == "-" else open(args[1], "rb").read()
        status, _, etag = phone.put(args[0], card, "--create" in args[2:])
        return report(status, etag)
    if command == "edit" and len(args) == 3:
        status, card, etag = phone.request("GET", args[0])
        if status != 200:
            return report(status)
        changed = card.replace(args[1].encode(), args[2].encode())
        status, _, new_etag = phone.request("PUT", args[0], changed, {
            "Content-Type": "text/vcard; charset=utf-8", "If-Match": etag})
        return report(status, new_etag)
    if command == "delete" and len(args) == 1:
        status, _, _ = phone.request("DELETE", args[0])
        return report(status)
    if command == "get" and len(args) == 1:
        status, card, _ = phone.request("GET", args[0])
        sys.stdout.buffer.write(card)
        return 0 if status == 200 else 1
    if command == "list" and len(args) == 1:
        print(json.dumps(phone.list(args[0]), sort_keys=True))
        return 0
    if command == "mkbook" and len(args) in (2, 3):
        name = args[1].replace("&", "&amp;").replace("<", "&lt;")
        kind = ('<k:calendar xmlns:k="urn:ietf:params:xml:ns:caldav"/>' if args[2:] == ["--calendar"]
                else '<k:addressbook xmlns:k="urn:ietf:params:xml:ns:carddav"/>')
        body = ('<?xml version="1.0"?><d:mkcol xmlns:d="DAV:"><d:set><d:prop><d:resourcetype>'
                f'<d:collection/>{kind}</d:resourcetype>'
                f'<d:displayname>{name}</d:displayname></d:prop></d:set></d:mkcol>')
        status, _, _ = phone.request("MKCOL", args[0], body.encode(),
                                     {"Content-Type": "application/xml"})
        return report(status)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
