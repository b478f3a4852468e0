#!/usr/bin/env python3
"""Lists the sources of a target that must compile alone in a unity build.

    scripts/unity-clashes.py <build dir> <target>

The build dir is one configured with -DQV_UNITY=OFF and built (the target's objects are read).
Prints every file-local name (anonymous namespace) defined in more than one of the target's
objects, then the fewest sources that, listed after EXCLUDE in qv_unity(), leave no name in two
sources. Names the objects do not show (types, unused constants) fail the unity build itself with
"redefinition" or "conflicts with a previous declaration": add that source too.
"""
import collections
import os
import re
import subprocess
import sys


def local_names(obj):
    out = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            m = re.match(r"^((?:[\w:]+::)?\(anonymous namespace\)::\w+)", parts[2])
            if m:
                yield m.group(1)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, target = sys.argv[1:]
    dirs = [os.path.join(root, d) for root, ds, _ in os.walk(build) for d in ds if d == target + ".dir"]
    if not dirs:
        sys.exit(f"no objects of {target} under {build}")
    names = collections.defaultdict(set)
    for root, _, files in os.walk(dirs[0]):
        for f in files:
            if f.endswith(".o") and "/Unity/" not in root:
                obj = os.path.join(root, f)
                for name in local_names(obj):
                    names[name].add(os.path.relpath(obj, dirs[0])[: -len(".o")])
    clashes = {n: s for n, s in names.items() if len(s) > 1}
    for name, sources in sorted(clashes.items()):
        print(f"{name}: {' '.join(sorted(sources))}")
    excluded = set()
    while True:
        open_sets = [s - excluded for s in clashes.values() if len(s - excluded) > 1]
        if not open_sets:
            break
        counts = collections.Counter(f for s in open_sets for f in sorted(s))
        excluded.add(max(sorted(counts), key=counts.get))
    print("EXCLUDE", " ".join(sorted(excluded)))


if __name__ == "__main__":
    main()
