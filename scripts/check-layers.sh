#!/usr/bin/env bash
# Fails when a source or test file includes a header of a later layer, or when a folder's library
# or test executable links the library of a later layer.
# Layers, lowest first; a folder may include its own layer and those before it. The longest
# matching prefix decides a path's layer; tests/ and fixtures/ mirror the source folders and their
# support/ folders are the lowest layer. Only tests/ includes tests/: the tools, benchmarks and
# fuzz targets take what they share with the tests from fixtures/.
# Usage: check-layers.sh [tree]; the tree is the repository by default.
set -euo pipefail
if [ $# -ge 1 ]; then cd "$1"; else cd "$(dirname "$0")/.."; fi

# Layers, lowest first, shared by both checks.
RANKS="platform/core:0 platform/gdi:1 platform/audio:1 platform/scanner:1 edit:2 score:3 midi:4 layout:5 painting:6 image:7 recognition:8 \
interchange:9 platform/qt:10 dialogs:11 image/views:11 midi/views:11 app:12 support:0"

# The tree's files matching the patterns: tracked and untracked ones when the tree is a git work
# tree, all otherwise.
list_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -co --exclude-standard -- "$@"
  else
    local args=() p
    for p in "$@"; do args+=(-o -name "$p"); done
    find . -type f \( "${args[@]:1}" \) | sed 's|^\./||'
  fi | grep -v '^build' || true
}

# The layer of a path (awk), shared by both checks.
LAYER_FN='
  function load_ranks(    n, i, entries, kv) {
    n = split(ranks, entries, " ")
    for (i = 1; i <= n; ++i) { split(entries[i], kv, ":"); rank[kv[1]] = kv[2] }
  }
  function layer(path,    p, best, bestLen) {
    sub(/^\.\//, "", path); sub(/^(tests|fixtures)\//, "", path)
    best = -1; bestLen = 0
    for (p in rank) {
      if ((index(path, p "/") == 1 || path == p) && length(p) > bestLen) { best = rank[p]; bestLen = length(p) }
    }
    return best
  }'

# Includes in quotes and in angle brackets: #include "score/…" and #include <score/…> alike.
list_files '*.h' '*.hpp' '*.cpp' |
  xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' |
  awk -v ranks="$RANKS" "$LAYER_FN"'
    BEGIN { load_ranks(); failed = 0 }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      target = $0; sub(/^[^:]*:[^:]*:[^"<]*["<]/, "", target); sub(/[">].*$/, "", target)
      own = layer(file); theirs = layer(target)
      if (index(target, "tests/") == 1 && index(file, "tests/") != 1) {
        printf "%s:%s: includes %s from tests/, which only tests may include\n", file, line, target > "/dev/stderr"
        failed = 1
      } else if (own >= 0 && theirs > own) {
        printf "%s:%s: includes %s from a later layer\n", file, line, target > "/dev/stderr"
        failed = 1
      }
    }
    END {
      if (failed) { print "Layer check failed: an include points to a later folder or into tests/." > "/dev/stderr"; exit 1 }
    }'

# Sources of tests/ compiled outside tests/ ("${PROJECT_SOURCE_DIR}/tests/..." in a CMakeLists.txt),
# comments left out.
{ list_files '*CMakeLists.txt' | { grep -v '^tests/' || true; } |
    xargs -r grep -Hn '/tests/[^[:space:])]*\.\(cpp\|h\)' || true; } |
  awk '{ split($0, parts, ":"); text = $0; sub(/^[^:]*:[0-9]+:/, "", text); sub(/#.*$/, "", text)
         if (text !~ /\/tests\/[^[:space:])]*\.(cpp|h)/) next
         named = text; sub(/^.*\/tests\//, "tests/", named); sub(/[[:space:])].*$/, "", named)
         printf "%s:%s: names a file of tests/ (%s), which only tests may use\n", parts[1], parts[2], named > "/dev/stderr"
         failed = 1 }
       END { if (failed) { print "Layer check failed: a file of tests/ is used outside tests/." > "/dev/stderr"; exit 1 } }'

# Links: qv_library(name deps...), qv_fixtures(name deps...), qv_test(name deps...), target_link_libraries(target [PRIVATE|
# PUBLIC|INTERFACE|...] deps...) and link_libraries(deps...), each call read whole however many
# lines it spans, comments left out. A library declared with qv_library, qv_fixtures or add_library belongs to
# the layer of its folder (qv_handover to app); one declared nowhere is named for its folder
# (qv_platform_core is platform/core). A call's own layer is its target's when that is a declared
# library, else its folder's. Every qv_ name among the dependencies counts, in generator
# expressions too.
mapfile -t cmake_files < <(list_files '*CMakeLists.txt')
[ ${#cmake_files[@]} -eq 0 ] ||
  awk -v ranks="$RANKS" "$LAYER_FN"'
    BEGIN { load_ranks(); failed = 0; calls = 0 }
    FNR == 1 { open = 0 }
    {
      text = $0; sub(/#.*$/, "", text)
      if (!open) {
        if (!match(text, /(^|[^A-Za-z0-9_])(qv_library|qv_fixtures|qv_test|target_link_libraries|link_libraries|add_library)[[:space:]]*\(/)) next
        start = substr(text, RSTART, RLENGTH); sub(/^[^A-Za-z_]/, "", start); sub(/[[:space:]]*\($/, "", start)
        ++calls; command[calls] = start; where[calls] = FILENAME ":" FNR
        folder[calls] = FILENAME; sub(/\/?CMakeLists\.txt$/, "", folder[calls])
        args[calls] = ""; text = substr(text, RSTART + RLENGTH); open = 1; depth = 1
      }
      for (i = 1; i <= length(text) && open; ++i) {
        c = substr(text, i, 1)
        if (c == "(") ++depth
        else if (c == ")" && --depth == 0) { open = 0; break }
        args[calls] = args[calls] c
      }
      args[calls] = args[calls] " "
    }
    END {
      for (k = 1; k <= calls; ++k) {
        if (command[k] != "qv_library" && command[k] != "qv_fixtures" && command[k] != "add_library") continue
        n = split(args[k], words, /[[:space:]]+/); first = (words[1] == "") ? words[2] : words[1]
        declared[first] = layer(folder[k])
      }
      for (k = 1; k <= calls; ++k) {
        if (command[k] == "add_library") continue
        n = split(args[k], words, /[[:space:]]+/)
        first = ""; own = layer(folder[k])
        rest = args[k]
        if (command[k] != "link_libraries") {
          first = (words[1] == "") ? words[2] : words[1]
          if (command[k] == "target_link_libraries" && (first in declared)) own = declared[first]
          sub(/^[[:space:]]*[^[:space:]]+/, "", rest)
        }
        if (own < 0) continue
        while (match(rest, /(^|[^A-Za-z0-9_])qv_[A-Za-z0-9_]+/)) {
          name = substr(rest, RSTART, RLENGTH); sub(/^[^q]*/, "", name)
          rest = substr(rest, RSTART + RLENGTH)
          if (name in declared) theirs = declared[name]
          else { target = substr(name, 4); sub(/^platform_/, "platform/", target); theirs = layer(target) }
          if (theirs > own) {
            printf "%s: links %s from a later layer\n", where[k], name > "/dev/stderr"
            failed = 1
          }
        }
      }
      if (failed) { print "Layer check failed: a link points to a later folder." > "/dev/stderr"; exit 1 }
    }' "${cmake_files[@]}"
