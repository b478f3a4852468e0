#!/bin/sh
# Compiler launcher in front of ccache, so that a clone in another folder hits the cache:
# - arguments naming files in the build folder (the working directory) are made relative to it
#   (CMake names the precompiled header's include by its absolute path, which ccache hashes);
# - a precompiled header is built relocatable: with the source folder (CCACHE_BASEDIR) as the
#   compiler's sysroot, it records the files below that folder by their path relative to it, and a
#   source compiled with it, given its own clone's folder the same way, reads and checks its own
#   clone's files. The sysroot goes in through ccache's prefix command, which ccache does not hash.
#   The header's arguments in the build folder are named through the source folder, so that its
#   recorded paths (and the hash) keep the build folder's name: a build folder named otherwise
#   does not get a header that names files it lacks.
# - a precompiled header gets OUTPUT.sum, a digest of what it was built from with the clone's
#   folders left out, which ccache hashes in place of the header's bytes (pch_external_checksum)
#   for the sources compiled with it; the digest is made by QV_PYTHON3, else python3. Without
#   python3, or when a header changed during the compile, there is no digest and ccache hashes the
#   bytes.
#   pch-launch.sh launcher... compiler args... -o OUTPUT ...
# Run by ccache as its prefix (QV_PCH_SYSROOT set): pch-launch.sh compiler args...
if [ -n "${QV_PCH_SYSROOT:-}" ]; then
  exec "$@" -Xclang -isysroot -Xclang "$QV_PCH_SYSROOT"
fi
out=
prev=
pch=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  case $arg in
    -emit-pch | -include-pch) pch=1 ;;
  esac
  prev=$arg
done
# The sysroot only where the source folder is an absolute path without spaces (ccache splits its
# prefix at spaces); elsewhere the headers record absolute paths, as without this launcher.
root=${CCACHE_BASEDIR:-}
case $root in
  /*' '* | *' '* | '') root= ;;
  /*) ;;
  *) root= ;;
esac
[ -n "$root" ] && [ -n "$pch" ] && export QV_PCH_SYSROOT="$root" CCACHE_PREFIX="$0"
# The build folder seen from the working directory through the source folder, when it is below it.
through=
[ -n "$root" ] && case $PWD in
  "$root"/*)
    rel=${PWD#"$root"/}
    through=
    rest=$rel
    while [ -n "$rest" ]; do
      through=../$through
      case $rest in
        */*) rest=${rest#*/} ;;
        *) rest= ;;
      esac
    done
    through=$through$rel/ ;;
esac
case $out in
  *.pch | *.gch)
    rm -f "$out.sum"
    count=$#
    for arg do
      case $arg in
        "$PWD"/*) [ -n "$through" ] && arg=$through${arg#"$PWD"/} ;;
      esac
      set -- "$@" "$arg"
    done
    shift "$count"
    [ -n "$root" ] && set -- "$@" -Xclang -relocatable-pch
    start=$(date +%s%N)
    "$@" || exit
    python=${QV_PYTHON3:-python3}
    command -v "$python" >/dev/null || exit 0
    exec "$python" "$(dirname "$0")/pch-sum.py" "$out" "$start" "$@" ;;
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
