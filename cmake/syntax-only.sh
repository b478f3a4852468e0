#!/bin/sh
# Compiler launcher of the header checks: runs the compile, then, for the checks themselves, which
# only parse (-fsyntax-only), writes the empty object file that the build expects, so that an
# unchanged check is not run again. Other compiles (the checks' precompiled header) run as they are.
#   syntax-only.sh [launcher...] compiler args... -o OBJECT ...
out=
prev=
parse=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  [ "$arg" = -fsyntax-only ] && parse=1
  prev=$arg
done
"$@" || exit
[ -n "$parse" ] && [ -n "$out" ] && : >"$out"
exit 0
