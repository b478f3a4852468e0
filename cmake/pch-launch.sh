#!/bin/sh
# Compiler launcher in front of ccache, so that a clone in another folder hits the cache:
# - arguments naming files in the build folder (the working directory) are made relative to it
#   (CMake names the precompiled header's include by its absolute path, which ccache hashes);
# - a precompiled header keeps its arguments (a header is built in each clone, for the paths it
#   holds) and gets OUTPUT.sum, a digest of what it was built from with the clone's folders left
#   out, which ccache hashes in place of the header's bytes (pch_external_checksum).
#   pch-launch.sh launcher... compiler args... -o OUTPUT ...
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case $out in
  *.pch)
    rm -f "$out.sum"
    "$@" || exit
    exec python3 "$(dirname "$0")/pch-sum.py" "$out" "$@" ;;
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
