#!/usr/bin/env python3
"""Makes a launcher that carries the game: a cabinet built with gcab and an installer manifest,
appended to a plain launcher by tw-launcher-image.

  make_payload.py tree --fake-game EXE OUT_DIR
      writes the standard game tree: the fake game under the three executable names, the
      DirectX runtime stand-ins and a data file (the same file set the tests install by hand)

  make_payload.py pack --tree DIR --launcher PLAIN --image-tool TOOL --out OUT
                       [--build B] [--serial N] [--gcab GCAB] [--keep DIR]
      packs every file below DIR: the rows are listed in folded-path order and named in the
      cabinet as the install marker numbers them ("000000.bin", ...); the manifest carries
      "#build" and "#serial" (the installer adds "#launcher"). --keep also leaves payload.cab
      and installer-manifest in DIR, so a test can alter them and attach them again.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

GAME_FILES = {
    "TamblewickDemo/Bin/x64/d3dx9_42.dll": b"d3dx9 runtime stand-in\n",
    "TamblewickDemo/Bin/x64/D3DCompiler_42.dll": b"compiler 42 stand-in\n",
    "TamblewickDemo/Bin/x64/D3DCompiler_47.dll": b"compiler 47 stand-in\n",
    "TamblewickDemo/Data/world.dat": b"w" * 4096,
}
GAME_EXECUTABLES = [
    "TamblewickDemo/Bin/x64/TamblewickLodestar.exe",
    "TamblewickDemo/Bin/x64/TamblewickLodestarDX9.exe",
    "TamblewickDemo/Bin/x64/TamblewickGamebryoDemo.exe",
]


def write_tree(fake_game, out_dir):
    with open(fake_game, "rb") as f:
        game = f.read()
    files = dict(GAME_FILES)
    for exe in GAME_EXECUTABLES:
        files[exe] = game
    for rel, data in files.items():
        path = os.path.join(out_dir, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def fold(listed):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in listed)


def collect(tree):
    rows = []
    for root, _dirs, names in os.walk(tree):
        for name in names:
            full = os.path.join(root, name)
            rel = os.path.relpath(full, tree)
            listed = rel.replace(os.sep, "\\")
            rows.append((fold(listed).encode(), listed, full))
    rows.sort()
    return rows


def pack(args):
    rows = collect(args.tree)
    if not rows:
        sys.exit("make_payload.py: the tree is empty")
    manifest = "#build\t%s\n#serial\t%d\n" % (args.build, args.serial)
    work = tempfile.mkdtemp(prefix="tw-payload-")
    try:
        names = []
        for k, (_key, listed, full) in enumerate(rows):
            name = "%06d.bin" % k
            with open(full, "rb") as f:
                data = f.read()
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            manifest += "%s\t%s\t%s\n" % (hashlib.sha256(data).hexdigest(), name, listed)
            names.append(name)
        cab = os.path.join(work, "payload.cab")
        subprocess.run([args.gcab, "-c", "-z", cab] + names, cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        man = os.path.join(work, "installer-manifest")
        with open(man, "w", newline="\n") as f:
            f.write(manifest)
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            shutil.copyfile(cab, os.path.join(args.keep, "payload.cab"))
            shutil.copyfile(man, os.path.join(args.keep, "installer-manifest"))
        subprocess.run([args.image_tool, "attach", args.launcher, cab, man, args.out], check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("tree")
    t.add_argument("--fake-game", required=True)
    t.add_argument("out_dir")
    p = sub.add_parser("pack")
    p.add_argument("--tree", required=True)
    p.add_argument("--launcher", required=True)
    p.add_argument("--image-tool", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--build", default="2026.12.1")
    p.add_argument("--serial", type=int, default=7)
    p.add_argument("--gcab", default="gcab")
    p.add_argument("--keep")
    args = parser.parse_args()
    if args.command == "tree":
        write_tree(args.fake_game, args.out_dir)
    else:
        pack(args)


if __name__ == "__main__":
    main()
