#!/usr/bin/env python3
"""Compiles sources alone, outside their unity batch, and writes a compile database of the sources.

    scripts/compile-alone.py BUILD [-j N] [--base REF | --all | SOURCE...]
    scripts/compile-alone.py BUILD --write-db

A unity batch includes eight sources in one translation unit, so a source that misses an include
(or uses a file-local name of another source) still compiles inside it. This check compiles each
source with -fsyntax-only and the flags of its batch (or its own entry) from BUILD's
compile_commands.json, without the precompiled header, so that it sees what a build without unity
or precompiled headers sees. The sources checked are those of the current folder's clone changed
against its merge base with REF (default main; HEAD~1 when there is none or HEAD is on REF),
committed or not, and new ones; --all checks every source, SOURCE... the ones named.

--write-db rewrites BUILD/compile_commands.json so that each batch's entry becomes one entry per
source it includes (same flags), without the precompiled headers (relocatable, which clang-tidy and
clangd cannot load), for those tools; the build runs it after CMake writes the database. Running it
again changes nothing.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

BATCH = re.compile(r"_unity/unity_\d+\.cpp$")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def include_dirs(args):
    dirs = []
    for i, arg in enumerate(args):
        if arg == "-I" and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I"):
            dirs.append(arg[2:])
    return dirs


def batch_sources(entry, args):
    """The sources a batch includes, found on its include path."""
    path = os.path.join(entry["directory"], entry["file"])
    with open(path, encoding="utf-8") as f:
        names = INCLUDE.findall(f.read())
    sources = []
    for name in names:
        for folder in include_dirs(args):
            candidate = os.path.normpath(os.path.join(entry["directory"], folder, name))
            if os.path.isfile(candidate):
                sources.append(candidate)
                break
    return sources


def replace_file(args, old, new):
    return [new if arg == old else arg for arg in args]


def expanded(entries):
    """(source, directory, arguments) per source, batches replaced by their sources."""
    result = []
    for entry in entries:
        args = arguments(entry)
        if BATCH.search(entry["file"]):
            for source in batch_sources(entry, args):
                out = replace_file(args, entry["file"], source)
                result.append((source, entry["directory"], out))
        else:
            source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            result.append((source, entry["directory"], args))
    return result


def without_pch(args):
    """The compile command without the precompiled header (clang's and GCC's forms)."""
    out = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg == "-Winvalid-pch":
            i += 1
            continue
        # clang: -Xclang -include-pch -Xclang X and -Xclang -include -Xclang X.
        if (arg == "-Xclang" and i + 3 < len(args) and args[i + 1] in ("-include-pch", "-include")
                and args[i + 2] == "-Xclang" and "cmake_pch" in args[i + 3]):
            i += 4
            continue
        # GCC: -include X.
        if arg == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            i += 2
            continue
        out.append(arg)
        i += 1
    return out


def write_db(build, entries):
    out = []
    for source, directory, args in expanded(entries):
        args = without_pch(args)
        obj = None
        if "-o" in args:
            i = args.index("-o")
            obj = args[i + 1]
            if not obj.endswith(os.path.basename(source) + ".o"):
                # Each source its own (never built) object name, as tools key entries by output too.
                obj = os.path.join(os.path.dirname(obj), os.path.basename(source) + ".o")
                args = args[:i + 1] + [obj] + args[i + 2:]
        item = {"directory": directory, "command": shlex.join(args), "file": source}
        if obj:
            item["output"] = obj
        out.append(item)
    if out == entries:
        return
    path = os.path.join(build, "compile_commands.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(out, f, indent=2)
        f.write("\n")
    os.replace(path + ".tmp", path)


def syntax_only(args, source):
    """The compile command with only a syntax check and no precompiled header."""
    out = []
    i = 0
    args = without_pch(args)
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if arg in ("-c", "-MD", "-MMD"):
            i += 1
            continue
        out.append(arg)
        i += 1
    return out + ["-fsyntax-only"]


def git(tree, *args):
    return subprocess.run(["git", "-C", tree, *args], capture_output=True, text=True)


def changed_sources(tree, base):
    """The files changed against the merge base with base (or HEAD~1), and the new ones."""
    merge = git(tree, "merge-base", "HEAD", base)
    head = git(tree, "rev-parse", "HEAD").stdout.strip()
    # On REF itself (or without it), the last commit's changes.
    if merge.returncode != 0 or merge.stdout.strip() == head:
        merge = git(tree, "rev-parse", "HEAD~1")
    if merge.returncode != 0:
        return None
    since = merge.stdout.strip()
    diff = git(tree, "diff", "--name-only", "--diff-filter=d", since)
    new = git(tree, "ls-files", "--others", "--exclude-standard")
    root = git(tree, "rev-parse", "--show-toplevel").stdout.strip()
    names = diff.stdout.split() + new.stdout.split()
    return {os.path.normpath(os.path.join(root, n)) for n in names}


def main(argv):
    if len(argv) < 1:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[0]
    rest = argv[1:]
    jobs = os.cpu_count() or 1
    base = "main"
    every = False
    named = []
    i = 0
    while i < len(rest):
        if rest[i] == "-j":
            jobs = int(rest[i + 1])
            i += 2
        elif rest[i].startswith("-j"):
            jobs = int(rest[i][2:])
            i += 1
        elif rest[i] == "--base":
            base = rest[i + 1]
            i += 2
        elif rest[i] == "--all":
            every = True
            i += 1
        elif rest[i] == "--write-db":
            with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
                write_db(build, json.load(f))
            return 0
        else:
            named.append(os.path.abspath(rest[i]))
            i += 1
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = expanded(json.load(f))
    build_dir = os.path.abspath(build)
    # Generated sources (header checks, Qt's meta-object code) are not ours to check.
    commands = {}
    for source, directory, args in entries:
        if os.path.commonpath([source, build_dir]) != build_dir:
            commands.setdefault(source, (directory, args))
    if every:
        wanted = sorted(commands)
    elif named:
        wanted = [s for s in named if s in commands]
        for s in named:
            if s not in commands:
                print(f"{s}: not in {build}/compile_commands.json", file=sys.stderr)
                return 1
    else:
        tree = os.getcwd()
        changed = changed_sources(tree, base)
        if changed is None:
            print("compile-alone: no commit to compare with, nothing checked")
            return 0
        wanted = sorted(s for s in commands if s in changed)

    def check(source):
        directory, args = commands[source]
        run = subprocess.run(syntax_only(args, source), cwd=directory, capture_output=True, text=True)
        return source, run.returncode, run.stdout + run.stderr

    failed = []
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, code, output in pool.map(check, wanted):
            if code != 0:
                failed.append(source)
                sys.stdout.write(output)
    for source in failed:
        print(f"{source}: does not compile alone")
    print(f"compile-alone: {len(wanted)} sources, {len(failed)} failing")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
