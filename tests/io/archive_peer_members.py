#!/usr/bin/env python3
"""Prints, as zipfile and json read a collection archive, what each metadata file holds beside
the members the format gives it: one JSON line per file, in entry order. Of each object of the
format (the root metadata; a structure's, its "Meshes" and "Images" and their groups, its
"Configuration" and the "parameters" in it) it shows the other members as json reads them (name,
value and order: a member given twice as json reads it), the items of "@children" in order (the
format's groups by name, others whole), the entries of a "@meta" for members the format does not
give, and the same for each of the format's groups in it. Beside each file, the order of its own
members at the top, which the export keeps whatever else the file holds. With --order, whether the
members the format gives each object come before the others instead. With --serve, it answers
for archive after archive (serve())."""
import decimal
import json
import sys
import zipfile

# Per level: the members the format gives it, its groups read whole, and its groups walked
# (level name), or "*" for every group.
ROOT = ({"version", "name", "matrixToWorld", "serializationID", "asOrder", "filesLeftOut", "@children"},
        {"Attributes", "DataComponents"}, {})
OBJECT = {"@name", "@children", "name"}
LEVELS = {
    "structure": ({"matrixToWorld", "serializationID", "@children"}, set(),
                  {"Meshes": "meshes", "Images": "images", "Configuration": "configuration"}),
    "meshes": ({"@name", "@children"}, set(), {"*": "mesh"}),
    "images": ({"@name", "@children"}, set(), {"*": "image"}),
    "mesh": (OBJECT | {"looseVertices"}, {"Attributes", "DataComponents"}, {}),
    "image": (OBJECT | {"modality", "metric", "frames"}, {"Attributes", "DataComponents",
                                                         "ElementwiseDataComponents"}, {}),
    "configuration": ({"@name", "@children"}, {"attributes"}, {"parameters": "parameters"}),
    # The parameters of the structures of the tests.
    "parameters": ({"@name", "@children", "@meta", "identifier"}, set(), {}),
}


def view(level, content):
    given, whole, walked = level
    shown = {"members": [], "items": [], "meta": [], "groups": []}
    read = set()

    def group(name, value):
        inner = walked.get(name, walked.get("*"))
        if name in read or not isinstance(value, dict) or (inner is None and name not in whole):
            return False
        read.add(name)
        if inner is not None:
            shown["groups"].append([name, view(LEVELS[inner], value)])
        return True

    for key, value in content.items():
        if key == "@children" and isinstance(value, list):
            for item in value:
                name = item.get("@name", "") if isinstance(item, dict) else None
                shown["items"].append(name if isinstance(name, str) and group(name, item) else item)
        elif key == "@meta" and key in given and isinstance(value, dict):
            shown["meta"] = [[k, v] for k, v in value.items() if k not in given]
        elif key not in given and not group(key, value):
            shown["members"].append([key, value])
    return shown


def ownFirst(level, content):
    """Whether the members the format gives the object, and each of its groups, come first."""
    given, whole, walked = level
    own = [k in given or k in whole or k in walked for k in content]
    inner = all(ownFirst(LEVELS[walked.get(item.get("@name"), walked.get("*"))], item)
                for item in content.get("@children", []) if isinstance(item, dict) and
                (walked.get(item.get("@name"), walked.get("*")) is not None))
    return own == sorted(own, reverse=True) and inner


def files(path, order):
    """The line of each metadata file of the archive: its name and what it shows as JSON."""
    with zipfile.ZipFile(path) as archive:
        for entry in sorted(n for n in archive.namelist() if n.endswith("metadata.json")):
            # Numbers as the text gives them (1.50 is not 1.5), as a peer's reader may take them.
            content = json.loads(archive.read(entry), parse_float=decimal.Decimal)
            level = ROOT if entry == "metadata.json" else LEVELS["structure"]
            own = [k for k in content if k in level[0] or k in level[1] or k in level[2]]
            shown = ownFirst(level, content) if order else {"own": own, **view(level, content)}
            yield entry, shown


def decimalText(value):
    if isinstance(value, decimal.Decimal):
        return {"decimal": str(value)}
    raise TypeError(type(value).__name__)


def serve():
    """Answers "view <path>" and "order <path>" (the path in hexadecimal) a line at a time, as the
    tests that ask archive after archive do: a line per metadata file, in ASCII, then "end"; or
    "refused <why>" when Python cannot read the archive."""
    for line in sys.stdin:
        what, path = line.split()
        try:
            for entry, shown in files(bytes.fromhex(path).decode("utf-8", "surrogateescape"), what == "order"):
                print(json.dumps([entry, shown], default=decimalText))
        except Exception as e:
            print("refused", type(e).__name__, str(e).replace("\n", " "))
        print("end", flush=True)


if sys.argv[1] == "--serve":
    serve()
else:
    for entry, shown in files(sys.argv[-1], sys.argv[1] == "--order"):
        print(entry, json.dumps(shown, ensure_ascii=False, default=decimalText))
