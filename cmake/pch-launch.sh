#!/bin/sh
# Compiler launcher in front of ccache, so that a clone in another folder hits the cache:
# - arguments naming files in the build folder (the working directory) are made relative to it
#   (CMake names the precompiled header's include by its absolute path, which ccache hashes);
# - a precompiled header keeps its arguments, so that ccache gives it back only to a build in the
#   same folder (the header holds its inputs' absolute paths), and gets OUTPUT.sum, a digest of what
#   it was built from with the clone's folders left out, which ccache hashes in place of the
#   header's bytes (pch_external_checksum) for the sources compiled with it. Without python3, or
#   when a header changed during the compile, there is no digest and ccache hashes the bytes.
#   pch-launch.sh launcher... compiler args... -o OUTPUT ...
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case $out in
  *.pch | *.gch)
    rm -f "$out.sum"
    start=$(date +%s%N)
    "$@" || exit
    command -v python3 >/dev/null || exit 0
    exec python3 "$(dirname "$0")/pch-sum.py" "$out" "$start" "$@" ;;
esac
count=$#
for arg do
  case $arg in
    "$PWD"/*) arg=${arg#"$PWD"/} ;;
  esac
  set -- "$@" "$arg"
done
shift "$count"
exec "$@"
