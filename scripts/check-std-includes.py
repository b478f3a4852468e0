#!/usr/bin/env python3
"""Fails when a library header uses a standard-library name without including its header.

    scripts/check-std-includes.py [tree]

The build's header check compiles each header alone but with the standard headers precompiled, so
it cannot see a missing standard include; this check does. A header passes when it includes the
standard header of each name it uses, itself or through the project headers it includes. Only
names whose header is unambiguous are checked (see NAMES).
"""
import os
import re
import sys

# The library folders whose headers are checked (the build's header check covers the same).
FOLDERS = ["platform/core", "platform/gdi", "edit", "score", "midi", "layout", "image", "recognition",
           "interchange", "platform/qt", "dialogs"]

# std name -> the standard header that declares it.
NAMES = {
    "vector": "vector", "string": "string", "to_string": "string", "wstring": "string",
    "unique_ptr": "memory", "make_unique": "memory", "shared_ptr": "memory", "make_shared": "memory",
    "weak_ptr": "memory", "array": "array", "map": "map", "multimap": "map", "set": "set",
    "multiset": "set", "unordered_map": "unordered_map", "unordered_multimap": "unordered_map",
    "unordered_set": "unordered_set", "function": "functional", "optional": "optional",
    "nullopt": "optional", "string_view": "string_view", "list": "list", "deque": "deque",
    "mutex": "mutex", "lock_guard": "mutex", "unique_lock": "mutex", "atomic": "atomic",
    "thread": "thread", "span": "span", "condition_variable": "condition_variable",
    "tuple": "tuple", "variant": "variant",
}
FIXED_WIDTH = re.compile(r"\b(?:std::)?u?int(?:8|16|32|64)_t\b")
USE = re.compile(r"\bstd::(\w+)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"')


def includes(root, path, cache):
    """The standard headers (<name>) a project header includes, itself or through project headers."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    try:
        text = open(os.path.join(root, path), encoding="latin-1").read()
    except OSError:
        return cache[path]
    found = set()
    for kind, name in INCLUDE.findall(text):
        if kind == "<":
            found.add(name)
        elif os.path.exists(os.path.join(root, name)):
            found |= includes(root, name, cache)
    cache[path] = found
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    cache = {}
    faults = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith(".h"):
                    continue
                path = os.path.relpath(os.path.join(base, f), root)
                text = open(os.path.join(root, path), encoding="latin-1").read()
                code = LITERAL.sub('""', COMMENT.sub(" ", text))
                have = includes(root, path, cache)
                need = {NAMES[n] for n in USE.findall(code) if n in NAMES}
                if FIXED_WIDTH.search(code):
                    need.add("cstdint")
                for header in sorted(need - have):
                    faults.append(f"{path}: uses a name of <{header}> without including it")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(f"check-std-includes: {len(faults)} missing standard includes")


if __name__ == "__main__":
    main()
