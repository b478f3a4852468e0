#!/usr/bin/env python3
"""Writes the digest of a precompiled header's inputs next to it (see pch-launch.sh).

pch-sum.py OUTPUT launcher... compiler args...

The digest covers the compiler (its version and binary), the arguments but the outputs' names, and every file the
dependency file lists (path and contents), with the source folder (CCACHE_BASEDIR) and the build
folder (the working directory) replaced by fixed names. Without a dependency file no digest is
written, and ccache hashes the header itself.
"""
import hashlib
import os
import subprocess
import sys


def main():
    out, command = sys.argv[1], sys.argv[2:]
    build = os.getcwd()
    source = os.environ.get("CCACHE_BASEDIR", build)

    def neutral(text):
        return text.replace(build, "<build>").replace(source, "<source>")

    args = list(command)
    depfile = None
    for i, arg in enumerate(args[:-1]):
        if arg == "-MF":
            depfile = args[i + 1]
    if depfile is None or not os.path.exists(depfile):
        return 0
    # The compiler is the first argument that is not the launcher (env and its assignments, ccache).
    compiler = None
    for arg in args:
        name = os.path.basename(arg)
        if "=" in arg or name in ("env", "ccache"):
            continue
        compiler = arg
        break
    digest = hashlib.sha256()
    if compiler:
        version = subprocess.run([compiler, "--version"], capture_output=True, check=False).stdout
        digest.update(version)
        try:
            stat = os.stat(os.path.realpath(compiler))
            digest.update(f"{stat.st_size} {stat.st_mtime_ns}\n".encode())
        except OSError:
            pass
    # The outputs' names (-o, -MF, -MT) do not change what is built.
    skip = False
    for arg in args:
        if not skip:
            digest.update(neutral(arg).encode() + b"\0")
        skip = arg in ("-o", "-MF", "-MT")
    with open(depfile, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read().replace("\\\n", " ")
    rule, _, deps = text.partition(": ")
    for dep in deps.split():
        path = dep if os.path.isabs(dep) else os.path.join(build, dep)
        digest.update(neutral(os.path.normpath(path)).encode() + b"\0")
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(out + ".sum", "w") as f:
        f.write(digest.hexdigest() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
