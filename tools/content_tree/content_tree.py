#!/usr/bin/env python3
"""Lays out the launcher's content documents as the update server serves them.

    content_tree.py DEST --pack ICONS_PACK [--content DIR]

Writes DEST/lodestar/<file> for the twelve documents (the eleven JSON files of DIR, by default
resources/content/ of this source tree, and the icon pack) and DEST/lodestar/index.json, whose
"files" object maps each file name to the SHA-256 of its bytes as 64 lower-case hexadecimal
digits. The launcher fetches the index first and then only the documents whose hash differs
from the copy it holds. The demo and the tests serve the same tree, so both see the built-in
content.
"""
import argparse
import hashlib
import json
import os
import shutil
import sys

# The documents in the launcher's document order; "icons.pack" comes from --pack.
DOCUMENTS = [
    "store.json", "battle-pass.json", "dlc.json", "calendar.json", "showcase-emberreach.json",
    "mods.json", "economy.json", "icons.pack", "players.json", "zenith.json",
    "item-sources.json", "item-owners.json",
]
INDEX_LIMIT = 65536          # the launcher reads at most this much of the index
DOCUMENT_LIMIT = 33554432    # and at most this much of any document


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dest", help="folder to write lodestar/ into")
    parser.add_argument("--pack", required=True, help="the built icon pack (icons.pack)")
    parser.add_argument("--content", default=os.path.join(here, "..", "..", "resources", "content"),
                        help="folder of the JSON documents")
    args = parser.parse_args()

    # Read and check every document before writing anything, so a bad one leaves no half tree.
    documents = {}
    for name in DOCUMENTS:
        source = args.pack if name == "icons.pack" else os.path.join(args.content, name)
        try:
            with open(source, "rb") as f:
                data = f.read()
        except OSError as e:
            sys.exit(f"content_tree: cannot read {source}: {e.strerror}")
        if len(data) > DOCUMENT_LIMIT:
            sys.exit(f"content_tree: {name} is larger than the launcher accepts ({len(data)} bytes)")
        if name == "icons.pack":
            if len(data) < 10 or data[:6] != b"TWIP1\0":
                sys.exit(f"content_tree: {source} is not an icon pack")
        else:
            try:
                if not isinstance(json.loads(data.decode("utf-8")), dict):
                    raise ValueError("the root is not an object")
            except ValueError as e:
                sys.exit(f"content_tree: {source} is not a JSON object document: {e}")
        documents[name] = data

    out = os.path.join(args.dest, "lodestar")
    os.makedirs(out, exist_ok=True)
    files = {}
    for name, data in documents.items():
        target = os.path.join(out, name)
        with open(target + ".new", "wb") as f:
            f.write(data)
        os.replace(target + ".new", target)
        files[name] = hashlib.sha256(data).hexdigest()

    index = (json.dumps({"files": files}, indent=2) + "\n").encode("utf-8")
    if len(index) > INDEX_LIMIT:
        sys.exit("content_tree: index.json would be larger than the launcher accepts")
    with open(os.path.join(out, "index.json.new"), "wb") as f:
        f.write(index)
    os.replace(os.path.join(out, "index.json.new"), os.path.join(out, "index.json"))


if __name__ == "__main__":
    main()
