#!/usr/bin/env python3
"""Fails when a header or source uses a Qt class without including its header or declaring it.

    scripts/check-qt-includes.py [tree [qt-include-dir]]

The build's header check compiles the Qt folders' headers with the Qt headers precompiled, so it
cannot see a missing Qt include; this check does. A file passes a name QXxx it uses when it
includes <QXxx> (or <QtModule/QXxx>), the header of the module that holds QXxx (<QtWidgets> holds
the widgets, the GUI and the core classes), or forward-declares `class QXxx;`, itself or through
the project headers it includes. Names are the Qt headers of the form QXxx in the Qt include folder.
"""
import glob
import os
import re
import sys

# The folders scanned: every one that may use Qt.
FOLDERS = ["platform/qt", "dialogs", "image", "midi", "app", "tests", "tools", "bench"]
# A module header and the modules it brings in.
MODULES = {
    "QtCore": {"QtCore"},
    "QtGui": {"QtGui", "QtCore"},
    "QtWidgets": {"QtWidgets", "QtGui", "QtCore"},
    "QtNetwork": {"QtNetwork", "QtCore"},
    "QtPrintSupport": {"QtPrintSupport", "QtWidgets", "QtGui", "QtCore"},
}
# Names a Qt header provides besides its own (macros with a header of their own).
ALSO = {"QStringLiteral": "QString"}
USE = re.compile(r"\bQ[A-Z][a-z]\w*\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
DECLARE = re.compile(r"^\s*(?:class|struct)\s+(Q[A-Z]\w*)\s*;", re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"')


def qt_names(qt):
    """Each Qt class with a header of its own -> its module."""
    names = {}
    for module in MODULES:
        for path in glob.glob(os.path.join(qt, module, "Q*")):
            name = os.path.basename(path)
            if re.fullmatch(r"Q[A-Z][a-z]\w*", name):
                names.setdefault(name, module)
    return names


def provided(root, path, cache):
    """The Qt names a file includes or declares, itself or through the project headers."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    try:
        text = open(os.path.join(root, path), encoding="latin-1").read()
    except OSError:
        return cache[path]
    code = COMMENT.sub(" ", text)
    found = set(DECLARE.findall(code))
    for kind, name in INCLUDE.findall(code):
        if kind == "<":
            base = name.split("/")[-1]
            if base in MODULES:
                found |= {"module:" + m for m in MODULES[base]}
            else:
                found.add(base)
        else:
            for candidate in (os.path.join(os.path.dirname(path), name), name):
                if os.path.exists(os.path.join(root, candidate)):
                    found |= provided(root, os.path.normpath(candidate), cache)
                    break
    cache[path] = found
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    dirs = sys.argv[2:3] or glob.glob("/usr/include/*/qt6") + glob.glob("/usr/include/qt6")
    if not dirs or not os.path.isdir(os.path.join(dirs[0], "QtCore")):
        sys.exit("check-qt-includes: no Qt include folder found (pass it as the second argument)")
    names = qt_names(dirs[0])
    cache = {}
    faults = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(base, f), root)
                text = open(os.path.join(root, path), encoding="latin-1").read()
                code = LITERAL.sub('""', COMMENT.sub(" ", text))
                have = provided(root, path, cache)
                for name in sorted(set(USE.findall(code))):
                    if name not in names:
                        continue
                    header = ALSO.get(name, name)
                    if name in have or header in have or "module:" + names[name] in have:
                        continue
                    faults.append(f"{path}: uses {name} without including <{header}> or declaring it")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(f"check-qt-includes: {len(faults)} missing Qt includes")


if __name__ == "__main__":
    main()
