#!/usr/bin/env python3
"""Prints, as zipfile and json read a collection archive, what each metadata file holds beside
the members the format gives it: one JSON line per file, in entry order, with the file's other
parameters in order and its groups in order. A group is an object member or an entry of
"@children" (named by its "@name"), as the host reads both; the format's own groups show by name
alone, to place the others among them; "@" members other than "@children" show as they are."""
import json
import sys
import zipfile

FORMAT_PARAMETERS = {"version", "name", "matrixToWorld", "serializationID", "asOrder", "filesLeftOut"}
FORMAT_GROUPS = {"Attributes", "DataComponents", "Meshes", "Images", "Configuration"}


def view(metadata, top=True):
    parameters = []
    groups = []
    annotations = {}
    for key, value in metadata.items():
        if key == "@children":
            for child in value:
                name = child.get("@name", "")
                content = {k: v for k, v in child.items() if k != "@name"}
                groups.append(name if top and name in FORMAT_GROUPS else [name, view(content, False)])
        elif isinstance(value, dict) and not key.startswith("@"):
            groups.append(key if top and key in FORMAT_GROUPS else [key, view(value, False)])
        elif key.startswith("@"):
            annotations[key] = value
        elif not (top and key in FORMAT_PARAMETERS):
            parameters.append([key, value])
    return {"parameters": parameters, "groups": groups, "annotations": annotations}


with zipfile.ZipFile(sys.argv[1]) as archive:
    for entry in sorted(n for n in archive.namelist() if n.endswith("metadata.json")):
        print(entry, json.dumps(view(json.loads(archive.read(entry))), ensure_ascii=False))
