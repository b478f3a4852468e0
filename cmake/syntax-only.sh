#!/bin/sh
# Compiler launcher of the header checks: runs the compile, which only parses (-fsyntax-only), then
# writes the empty object file that the build expects, so that an unchanged check is not run again.
#   syntax-only.sh [launcher...] compiler args... -o OBJECT ...
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
"$@" || exit
[ -n "$out" ] && : >"$out"
