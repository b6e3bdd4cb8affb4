#!/usr/bin/env python3
"""Finds includes that cross the tree's layers the wrong way.

Each layer is a set of folders together with the folders its includes resolve
against. An include in a layer's file that does not resolve inside the layer itself
(next to the file, or under one of the layer's own include folders) but does resolve
in a layer it must not use is a crossing. Headers that are in no layer (the C++
library, the SDK, GoogleTest) are not our business here.

The layer build files are read too: a layer's CMakeLists.txt that links a target of a
layer it must not use is a crossing as well, even before any source includes it.

Usage: check_layers.py [repository root]; prints one line per crossing and exits 1
when there is any.
"""
import os
import re
import sys

# name: (folders holding its sources, folders its includes resolve against)
LAYERS = {
    "src": (["src"], ["src", "resources"]),
    "platform": (["platform"], ["platform/posix/include", "platform/posix", "platform/windows/include"]),
    "sim": (["sim"], ["sim/include", "sim"]),
    "ar": (["ar"], ["ar/include", "ar/src"]),
    "tools": (["tools"], ["tools", "tools/render"]),
    # The check program is the tool's own code with a report around it.
    "check": (["check"], ["check", "src", "resources"]),
}

# Who must not use whom.
FORBIDDEN = {
    "src": ["sim", "tools", "check"],
    "check": ["sim", "tools"],
    "platform": ["src", "sim", "ar", "tools"],
    "ar": ["src", "platform", "sim", "tools"],
    "sim": ["src"],
}

# Headers of a layer that another, allowed layer still must not reach: the layer's
# machine interfaces are for the machine behind it, not for the tool.
FORBIDDEN_PREFIXES = {
    "src": ["quorvel/machine/"],
    "check": ["quorvel/machine/"],
}

# The targets each layer's build defines; linking one is using the layer.
TARGETS = {
    "src": ["quorvel_core"],
    "check": ["quorvel_check"],
    "sim": ["quorvel_sim"],
    "ar": ["quorvel_ar"],
    "tools": ["quorvel_render", "quorvel_image_io", "quorvel_tools_common"],
}

SOURCE_SUFFIXES = (".c", ".cpp", ".cc", ".h", ".hpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)


def _exists(root, folder, name):
    return os.path.isfile(os.path.join(root, folder, name))


def _resolves_in(root, layer, name):
    return any(_exists(root, folder, name) for folder in LAYERS[layer][1])


def _inside(root, path, layer):
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(root))
    return any(rel == f or rel.startswith(f + os.sep) for f in LAYERS[layer][0])


def _sources(root, layer):
    for folder in LAYERS[layer][0]:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES) or f == "CMakeLists.txt" or f.endswith(".cmake"):
                    yield os.path.join(dirpath, f)


def _include_crossings(root, layer, path):
    found = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            where = f"{os.path.relpath(path, root)}:{number}"
            for prefix in FORBIDDEN_PREFIXES.get(layer, []):
                if name.startswith(prefix):
                    found.append(f"{where}: {layer}/ includes {name}, which is not for {layer}/")
            beside = os.path.join(os.path.dirname(path), name)
            if os.path.isfile(beside):
                # A relative include: it is where it points, whichever layer that is.
                for other in FORBIDDEN.get(layer, []):
                    if _inside(root, beside, other):
                        found.append(f"{where}: {layer}/ includes {name}, which is {other}/")
                continue
            if _resolves_in(root, layer, name):
                continue
            for other in FORBIDDEN.get(layer, []):
                if _resolves_in(root, other, name):
                    found.append(f"{where}: {layer}/ includes {name}, which is {other}/")
    return found


def _link_crossings(root, layer, path):
    with open(path, encoding="utf-8", errors="replace") as text:
        content = re.sub(r"#[^\n]*", "", text.read())
    found = []
    for m in LINK.finditer(content):
        words = m.group(1).split()
        for other in FORBIDDEN.get(layer, []):
            for target in TARGETS.get(other, []):
                if target in words:
                    found.append(f"{os.path.relpath(path, root)}: {layer}/ links {target}, which is {other}/")
    return found


def crossings(root):
    found = []
    for layer in FORBIDDEN:
        for path in _sources(root, layer):
            if path.endswith("CMakeLists.txt") or path.endswith(".cmake"):
                found += _link_crossings(root, layer, path)
            else:
                found += _include_crossings(root, layer, path)
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = crossings(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} layer crossing(s)", file=sys.stderr)
        return 1
    print("no layer crossings")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
