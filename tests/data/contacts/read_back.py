#!/usr/bin/python3
"""Reads an Ordalis export with parsers Ordalis had no hand in and prints
what they found as JSON: vCard files with python3-vobject, CSV files with
Python's csv module. A file the parser refuses ends the script with an
error and exit status 1.

usage: read_back.py vcard FILE
       read_back.py csv FILE ENCODING
"""
import csv
import io
import json
import sys


def read_vcards(path):
    import vobject

    with open(path, encoding="utf-8", newline="") as stream:
        text = stream.read()
    cards = []
    for card in vobject.readComponents(text, allowQP=True):
        def values(name):
            return [line.value for line in card.contents.get(name, [])]

        labels = {line.group.lower(): line.value
                  for line in card.contents.get("x-ablabel", []) if line.group}
        tels = []
        for line in card.contents.get("tel", []):
            types = [t.upper() for t in line.params.get("TYPE", [])]
            types += [p.upper() for p in line.singletonparams]
            tels.append({"number": line.value, "types": sorted(types),
                         "label": labels.get((line.group or "").lower(), "")})
        adrs = [{"street": a.street, "city": a.city, "code": a.code, "country": a.country}
                for a in values("adr")]
        names = values("n")
        cards.append({
            "version": card.version.value,
            "fn": values("fn"),
            "family": names[0].family if names else "",
            "given": names[0].given if names else "",
            "tel": tels,
            "email": values("email"),
            "org": [";".join(o) if isinstance(o, list) else o for o in values("org")],
            "adr": adrs,
            "bday": values("bday"),
            "note": values("note"),
        })
    return cards


def read_csv(path, encoding):
    with open(path, encoding=encoding, newline="") as stream:
        return list(csv.reader(stream, delimiter=";", quotechar='"', strict=True))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "vcard":
        result = read_vcards(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "csv":
        result = read_csv(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    json.dump(result, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except ImportError as error:
        print("missing module: %s" % error, file=sys.stderr)
        sys.exit(77)
    except Exception as error:  # any parser refusal is the finding
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        sys.exit(1)
