#!/usr/bin/env python3
"""Writes the digest of a precompiled header's inputs next to it (see pch-launch.sh).

pch-sum.py OUTPUT START launcher... compiler args...

The digest covers the compiler (its version and binary), the arguments but the outputs' names,
and every file the dependency file lists (path and contents), with the source folder
(CCACHE_BASEDIR) and the build folder (the working directory) replaced by fixed names. No digest
is written, and ccache hashes the header's own bytes, when the dependency file cannot be read or
a file it lists changed after START (the compile's start, in nanoseconds): the header may then
hold older text than the digest would describe.
"""
import hashlib
import os
import subprocess
import sys


def depfile_paths(text):
    """The prerequisites of a Make rule as the compiler writes them (backslash escapes)."""
    paths, current, i = [], [], 0
    text = text.replace("\\\n", " ")
    _, sep, deps = text.partition(": ")
    if not sep:
        raise ValueError("no rule")
    while i < len(deps):
        c = deps[i]
        if c == "\\" and i + 1 < len(deps) and deps[i + 1] in " #\\":
            current.append(deps[i + 1])
            i += 2
            continue
        if c == "$" and i + 1 < len(deps) and deps[i + 1] == "$":
            current.append("$")
            i += 2
            continue
        if c.isspace():
            if current:
                paths.append("".join(current))
                current = []
        else:
            current.append(c)
        i += 1
    if current:
        paths.append("".join(current))
    return [p for p in paths if not p.endswith(":")]


def digest_of(out, start, command):
    build = os.getcwd()
    source = os.environ.get("CCACHE_BASEDIR", build)

    def neutral(text):
        return text.replace(build, "<build>").replace(source, "<source>")

    depfile = None
    for i, arg in enumerate(command[:-1]):
        if arg == "-MF":
            depfile = command[i + 1]
    if depfile is None:
        return None
    # The compiler is the first argument that is not the launcher (env and its assignments, ccache).
    compiler = None
    for arg in command:
        if "=" in arg or os.path.basename(arg) in ("env", "ccache"):
            continue
        compiler = arg
        break
    digest = hashlib.sha256()
    if compiler:
        digest.update(subprocess.run([compiler, "--version"], capture_output=True, check=True).stdout)
        stat = os.stat(os.path.realpath(compiler))
        digest.update(f"{stat.st_size} {stat.st_mtime_ns}\n".encode())
    # The outputs' names (-o, -MF, -MT) do not change what is built.
    skip = False
    for arg in command:
        if not skip:
            digest.update(neutral(arg).encode("utf-8", "surrogateescape") + b"\0")
        skip = arg in ("-o", "-MF", "-MT")
    with open(depfile, encoding="utf-8", errors="surrogateescape") as f:
        deps = depfile_paths(f.read())
    for dep in deps:
        path = dep if os.path.isabs(dep) else os.path.join(build, dep)
        if os.stat(path).st_mtime_ns >= start:
            return None
        digest.update(neutral(os.path.normpath(path)).encode("utf-8", "surrogateescape") + b"\0")
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


def main():
    out, start, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    try:
        digest = digest_of(out, start, command)
    except (OSError, ValueError, subprocess.SubprocessError):
        digest = None
    if digest is not None:
        with open(out + ".sum", "w") as f:
            f.write(digest + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
