#!/usr/bin/env python3
"""Fails when a unit of the shipped programs includes across the layering.

The subsystems stand on each other in one direction: platform at the bottom, the toolbox
and the run-time services beside each other on it, the encoder above them, the packing
driver on top; the decoder stands alone and the reader of packed files on it and on the
platform. A unit may include the headers of its own subsystem and the public header
(NAME/NAME.h) of a subsystem that its own stands on, and the program's numbering of errors,
which includes nothing of the tree; nothing else of the tree. The units
are the sources of the shipped targets, handed over by the build, and every header of the
tree that they reach through their includes.

    check_includes.py --root TREE SOURCE...

Prints one line per include that breaks the rule and exits 1, or exits 0 when none does.
"""

import argparse
import os
import re
import sys

# Each subsystem and the subsystems whose public header its units may include; the same
# picture as the link lines of the libraries in CMakeLists.txt.
STANDS_ON = {
    "platform": (),
    "toolbox": ("platform",),
    "runtime": ("platform",),
    "implode": (),  # the encoder works on its callbacks alone
    "driver": ("toolbox", "runtime", "implode"),
    "explode": (),
    "untolva": ("explode", "platform"),
}

# Units that stand on more than the rest of their subsystem.
UNIT_STANDS_ON = {
    # The compressor binding feeds the encoder from one file channel to another.
    "implode/binding.cpp": ("runtime",),
}

# Headers for tests alone: no unit of a shipped program includes them.
TEST_ONLY = ("platform/seam.h",)

# Headers at the bottom of the stack that every unit may include: they include nothing of
# the tree themselves.
EVERY_LAYER = ("platform/error_number.h", "platform/check.h")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def public_header(subsystem):
    return f"{subsystem}/{subsystem}.h"


def includes_of(path):
    """The (line number, bracket, name) of every #include line of the file at `path`."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
    return found


def resolve(root, unit, bracket, name):
    """The tree-relative path of the file that an include names, or None outside the tree."""
    candidates = []
    if bracket == '"':
        candidates.append(os.path.join(os.path.dirname(unit), name))
    candidates.append(name)
    for candidate in candidates:
        relative = os.path.normpath(candidate)
        if relative.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, relative)):
            return relative.replace(os.sep, "/")
    return None


def verdict(unit, target):
    """Why `unit` may not include `target` (both tree-relative), or None when it may."""
    subsystem = unit.split("/", 1)[0]
    owner = target.split("/", 1)[0]
    if target in TEST_ONLY:
        return "a header for tests alone"
    if unit in EVERY_LAYER:
        return "a header of every layer, which includes nothing of the tree"
    if owner == subsystem or target in EVERY_LAYER:
        return None
    if owner not in STANDS_ON:
        return f"not part of a shipped program ({owner}/)"
    allowed = STANDS_ON[subsystem] + UNIT_STANDS_ON.get(unit, ())
    if owner not in allowed:
        below = ", ".join(allowed) if allowed else "nothing"
        return f"{subsystem}/ stands on {below}, not on {owner}/"
    if target != public_header(owner):
        return f"private to {owner}/ (its public header is {public_header(owner)})"
    return None


def check(root, sources):
    """The faults of the units `sources` (paths) and of the headers they reach."""
    root = os.path.abspath(root)
    faults = []
    pending = []
    for source in sources:
        relative = os.path.relpath(os.path.abspath(source), root).replace(os.sep, "/")
        if relative.startswith("..") or relative.split("/", 1)[0] not in STANDS_ON:
            faults.append(f"{source}: not a source of a subsystem folder of {root}")
            continue
        pending.append(relative)
    seen = set(pending)
    while pending:
        unit = pending.pop()
        for number, bracket, name in includes_of(os.path.join(root, unit)):
            target = resolve(root, unit, bracket, name)
            if target is None:
                continue  # the standard library or the host's headers
            reason = verdict(unit, target)
            if reason:
                faults.append(f"{unit}:{number}: includes {target}: {reason}")
            if target.split("/", 1)[0] in STANDS_ON and target not in seen:
                seen.add(target)
                pending.append(target)
    return sorted(faults)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--root", required=True, help="the top folder of the source tree")
    parser.add_argument("sources", nargs="+", help="the sources of the shipped targets")
    arguments = parser.parse_args()
    faults = check(arguments.root, arguments.sources)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
