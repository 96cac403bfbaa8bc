#!/usr/bin/python3
"""Reads an Ordalis export with programs Ordalis had no hand in and prints
what they found as JSON.

vCard files, each card as the reader sees it ("uid", "fn", "prefix",
"given", "family", "bday", "tel", "email", "adr", "note"; vobject also
"version"):
    read_back.py vobject FILE       python3-vobject
    read_back.py khard FILE         khard's address book, one file per card
                                    in a folder as vdirsyncer keeps them
    read_back.py evolution FILE     Evolution's contact library (EBookContacts)
CSV files, the rows of fields:
    read_back.py csv FILE ENCODING  Python's csv module
    read_back.py gnumeric FILE ENCODING
                                    each cell as gnumeric's ssconvert reads it:
                                    {"text", "kind": "text", "number" or
                                    "formula"}

A file the reader refuses ends the script with an error and exit status 1;
a reader that is not installed with exit status 77.
"""
import csv
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


class Missing(Exception):
    pass


def card_texts(path):
    """The cards of a file, each with its own lines, split where a line is
    BEGIN:VCARD; no value line starts so in an Ordalis export."""
    with open(path, encoding="utf-8", newline="") as stream:
        text = stream.read()
    cards = []
    for line in text.split("\r\n"):
        if line.upper() == "BEGIN:VCARD":
            cards.append([])
        if cards:
            cards[-1].append(line)
    return ["\r\n".join(lines).rstrip("\r\n") + "\r\n" for lines in cards]


def card(uid="", fn="", prefix="", given="", family="", bday="", tel=(), email=(),
         adr=(), note=""):
    return {"uid": uid, "fn": fn, "prefix": prefix, "given": given, "family": family,
            "bday": bday, "tel": list(tel), "email": list(email), "adr": list(adr),
            "note": note.replace("\r\n", "\n")}


def read_vobject(path):
    try:
        import vobject
    except ImportError as error:
        raise Missing(error)
    with open(path, encoding="utf-8", newline="") as stream:
        text = stream.read()
    cards = []
    for component in vobject.readComponents(text, allowQP=True):
        def values(name):
            return [line.value for line in component.contents.get(name, [])]

        def first(name):
            found = values(name)
            return found[0] if found else ""

        labels = {line.group.lower(): line.value
                  for line in component.contents.get("x-ablabel", []) if line.group}
        tels = []
        for line in component.contents.get("tel", []):
            types = [t.upper() for t in line.params.get("TYPE", [])]
            types += [p.upper() for p in line.singletonparams]
            tels.append({"number": line.value, "types": sorted(set(types) - {"PREF"}),
                         "label": labels.get((line.group or "").lower(), "")})
        adrs = [{"street": a.street, "code": a.code, "city": a.city, "country": a.country,
                 "extended": a.extended}
                for a in values("adr")]
        names = values("n")
        name = names[0] if names else None
        bday = component.contents.get("bday", [])
        bday_text = bday[0].value if bday else ""
        if bday and bday[0].params.get("X-APPLE-OMIT-YEAR"):
            bday_text += " X-APPLE-OMIT-YEAR=" + bday[0].params["X-APPLE-OMIT-YEAR"][0]
        cards.append(dict(card(
            uid=first("uid"), fn=first("fn"),
            prefix=name.prefix if name else "", given=name.given if name else "",
            family=name.family if name else "", bday=bday_text, tel=tels,
            email=values("email"), adr=adrs, note=first("note")),
            version=component.version.value))
    return cards


def date_text(year, month, day):
    return "%04d-%02d-%02d" % (year, month, day)


def read_khard(path):
    try:
        from khard.address_book import VdirAddressBook
    except ImportError as error:
        raise Missing(error)
    folder = tempfile.mkdtemp()
    try:
        for index, text in enumerate(card_texts(path)):
            with open(os.path.join(folder, "%05d.vcf" % index), "w", encoding="utf-8",
                      newline="") as stream:
                stream.write(text)
        book = VdirAddressBook("ordalis", folder, localize_dates=False)
        book.load()
        cards = []
        # A card without a UID, or with one another card has, is not there.
        for contact in sorted(book.contacts.values(), key=lambda c: c.filename):
            bday = contact.birthday
            if bday is None:
                bday_text = ""
            elif isinstance(bday, str):
                bday_text = bday
            elif bday.year == 1900:  # khard's own "no year"
                bday_text = "--%02d-%02d" % (bday.month, bday.day)
            else:
                bday_text = date_text(bday.year, bday.month, bday.day)
            tels = [{"number": number, "types": sorted(t.strip().upper()
                                                       for t in kinds.split(","))}
                    for kinds, numbers in contact.phone_numbers.items() for number in numbers]
            adrs = [{"street": a["street"], "code": a["code"], "city": a["city"],
                     "country": a["country"], "extended": a["extended"],
                     "types": sorted(t.strip().upper() for t in kinds.split(","))}
                    for kinds, addresses in contact.post_addresses.items() for a in addresses]
            emails = [address for addresses in contact.emails.values() for address in addresses]
            notes = contact.notes
            cards.append(card(
                uid=contact.uid, fn=contact.formatted_name,
                prefix=" ".join(contact._get_name_prefixes()),
                given=" ".join(contact._get_first_names()),
                family=" ".join(contact._get_last_names()), bday=bday_text, tel=tels,
                email=sorted(emails), adr=adrs, note=notes[0] if notes else ""))
        return cards
    finally:
        shutil.rmtree(folder)


def read_evolution(path):
    try:
        import gi
        gi.require_version("EBookContacts", "1.2")
        from gi.repository import EBookContacts
    except (ImportError, ValueError) as error:
        raise Missing(error)
    cards = []
    for text in card_texts(path):
        contact = EBookContacts.Contact.new_from_vcard(text)
        name = contact.get_property("name")
        bday = contact.get_property("birth-date")
        tels = [{"number": attribute.get_value(),
                 "types": sorted(set(t.upper() for t in attribute.get_param("TYPE") or [])
                                 - {"PREF", "VOICE"})}
                for attribute in contact.get_attributes(EBookContacts.ContactField.TEL)]
        adrs = []
        for field, kind in (("address-home", "HOME"), ("address-work", "WORK"),
                            ("address-other", "OTHER")):
            address = contact.get_property(field)
            if address:
                adrs.append({"street": address.street, "code": address.code,
                             "city": address.locality, "country": address.country,
                             "extended": address.ext, "types": [kind]})
        emails = [attribute.get_value()
                  for attribute in contact.get_attributes(EBookContacts.ContactField.EMAIL)]
        cards.append(card(
            uid=contact.get_property("id") or "", fn=contact.get_property("full-name") or "",
            prefix=(name.prefixes or "") if name else "", given=(name.given or "") if name else "",
            family=(name.family or "") if name else "",
            # Evolution gives 0-0-0 for a date it cannot read.
            bday=date_text(bday.year, bday.month, bday.day) if bday and bday.month else "",
            tel=tels,
            email=emails, adr=adrs, note=contact.get_property("note") or ""))
    return cards


def read_csv(path, encoding):
    with open(path, encoding=encoding, newline="") as stream:
        return list(csv.reader(stream, delimiter=";", quotechar='"', strict=True))


def read_gnumeric(path, encoding):
    ssconvert = shutil.which("ssconvert")
    if not ssconvert:
        raise Missing("ssconvert (gnumeric)")
    rows = read_csv(path, encoding)
    folder = tempfile.mkdtemp()
    try:
        # ssconvert takes commas; the fields stay exactly as they are.
        commas = os.path.join(folder, "export.csv")
        with open(commas, "w", encoding="utf-8", newline="") as stream:
            csv.writer(stream, quoting=csv.QUOTE_ALL).writerows(rows)
        sheet = os.path.join(folder, "export.gnumeric")
        subprocess.run([ssconvert, commas, sheet], check=True, capture_output=True, timeout=60)
        with gzip.open(sheet) as stream:
            tree = ElementTree.parse(stream)
    finally:
        shutil.rmtree(folder)
    cells = {}
    for element in tree.iter():
        if not element.tag.endswith("}Cell"):
            continue
        kind = {"60": "text", "40": "number", "20": "number", "30": "number"}.get(
            element.get("ValueType"), "formula" if element.get("ValueType") is None else "other")
        cells[(int(element.get("Row")), int(element.get("Col")))] = {
            "text": element.text or "", "kind": kind}
    return [[cells.get((r, c), {"text": "", "kind": "empty"}) for c in range(len(row))]
            for r, row in enumerate(rows)]


def main():
    readers = {"vobject": read_vobject, "khard": read_khard, "evolution": read_evolution}
    if len(sys.argv) == 3 and sys.argv[1] in readers:
        result = readers[sys.argv[1]](sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "csv":
        result = read_csv(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "gnumeric":
        result = read_gnumeric(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    json.dump(result, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Missing as error:
        print("missing reader: %s" % error, file=sys.stderr)
        sys.exit(77)
    except Exception as error:  # any reader's refusal is the finding
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        sys.exit(1)
