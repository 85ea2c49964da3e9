#!/usr/bin/env python3
"""Checks that the project's includes point down the layers only.

    check_layers.py ROOT       checks the tree at ROOT; prints each wrong include, exits 1
    check_layers.py --self-test

The rules, by the folder of the including file:
  window/content/   the content: may include no toolkit, frame, page or web header
  window/toolkit/   the toolkit: may include the content, never the frame, a page or web/
  window/ (itself)  the frame: never a page, and of web/ only the site check
  pages/            the pages: the content, the toolkit, the frame's page interface (the headers
                    window/page_interface.h lists) and web/site_url.h; never install/ or platform/
  core/ (not core/app), install/, platform/, crash/ (not crash/dialog/)
                    below the window: never window/, web/ or pages/
Only quoted includes of the project's own folders are read.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")
SITE_CHECK = "web/site_url.h"


def page_interface(root):
    """The frame headers that window/page_interface.h names in its opening comment."""
    path = os.path.join(root, "window", "page_interface.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    names = set(re.findall(r"^//\s+(window/[a-z_]+\.h)\b", text, re.MULTILINE))
    names.add("window/page_interface.h")
    return names


def is_frame(header):
    return header.startswith("window/") and header.count("/") == 1


def verdict(rel, header, interface):
    """Why including header from the file rel is wrong, or None."""
    if rel.startswith("window/content/"):
        if header.startswith(("window/toolkit/", "pages/", "web/")) or is_frame(header):
            return "the content must not include the toolkit, the frame, a page or web/"
    elif rel.startswith("window/toolkit/"):
        if is_frame(header) or header.startswith(("pages/", "web/")):
            return "the toolkit must not include the frame, a page or web/"
    elif is_frame(rel):
        if header.startswith("pages/") or (header.startswith("web/") and header != SITE_CHECK):
            return "the frame must not include a page or the web window"
    elif rel.startswith("pages/"):
        if header.startswith(("install/", "platform/")):
            return "a page must not include install/ or platform/"
        if header.startswith("web/") and header != SITE_CHECK:
            return "a page must not include the web window"
        if is_frame(header) and header not in interface:
            return "a page may include only the frame's page interface (window/page_interface.h)"
    elif rel.startswith(("core/", "install/", "platform/", "crash/")) and not rel.startswith(
            ("core/app/", "crash/dialog/")):
        if header.startswith(("window/", "web/", "pages/")):
            return "code below the window must not include the window, web/ or a page"
    return None


def check(root):
    interface = page_interface(root)
    problems = []
    for top in ("window", "pages", "core", "install", "platform", "crash"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    why = verdict(rel, header, interface)
                    if why:
                        problems.append(f"{rel}: includes {header}: {why}")
    return problems


def self_test():
    """Builds a small tree with one wrong include per rule and one right one each."""
    cases = {
        "window/content/bad.cpp": ("window/toolkit/painter.h", True),
        "window/content/bad2.cpp": ("window/page_frame.h", True),
        "window/content/good.cpp": ("window/content/json.h", False),
        "window/toolkit/bad.cpp": ("window/hit_layers.h", True),
        "window/toolkit/good.cpp": ("window/content/content.h", False),
        "window/bad.cpp": ("pages/home/home_page.h", True),
        "window/good.cpp": ("web/site_url.h", False),
        "pages/home/bad.cpp": ("window/main_window.h", True),
        "pages/home/bad2.cpp": ("install/folder_rules.h", True),
        "pages/home/good.cpp": ("window/page_frame.h", False),
        "pages/data/good.cpp": ("window/toolkit/chips.h", False),
        "core/bad.cpp": ("window/content/json.h", True),
        "core/app/good.cpp": ("window/main_window.h", False),
    }
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "window"))
        with open(os.path.join(root, "window", "page_interface.h"), "w") as f:
            f.write("// Frame headers:\n//   window/page_frame.h   slots\n#pragma once\n")
        for rel, (header, _) in cases.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(f'#include "{header}"\n')
        found = {p.split(":")[0] for p in check(root)}
    wrong = [rel for rel, (_, bad) in cases.items() if (rel in found) != bad]
    for rel in wrong:
        print(f"self-test: {rel} {'not ' if rel not in found else ''}reported", file=sys.stderr)
    return 1 if wrong else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
