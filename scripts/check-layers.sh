#!/usr/bin/env bash
# Fails when a source or test file includes a header of a later layer, or when a folder's library
# or test executable links the library of a later layer.
# Layers, lowest first; a folder may include its own layer and those before it. The longest
# matching prefix decides a path's layer; tests/ mirrors the source folders and tests/support is
# the lowest layer.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layers, lowest first, shared by both checks.
RANKS="platform/core:0 platform/gdi:1 edit:2 score:3 midi:4 layout:5 image:6 recognition:7 \
interchange:8 platform/qt:9 dialogs:10 image/views:10 midi/views:10 app:11 support:0"

git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' | grep -v '^build' |
  xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  awk -v ranks="$RANKS" '
    BEGIN {
      n = split(ranks, entries, " ")
      for (i = 1; i <= n; ++i) { split(entries[i], kv, ":"); rank[kv[1]] = kv[2] }
      failed = 0
    }
    function layer(path,    p, best, bestLen) {
      sub(/^tests\//, "", path)
      best = -1; bestLen = 0
      for (p in rank) {
        if (index(path, p "/") == 1 && length(p) > bestLen) { best = rank[p]; bestLen = length(p) }
      }
      return best
    }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      own = layer(file); theirs = layer(target)
      if (own >= 0 && theirs > own) {
        printf "%s:%s: includes %s from a later layer\n", file, line, target > "/dev/stderr"
        failed = 1
      }
    }
    END {
      if (failed) { print "Layer check failed: an include points to a later folder." > "/dev/stderr"; exit 1 }
    }'

# qv_library(name deps...) and qv_test(name deps...): qv_platform_core is platform/core, qv_score is
# score, and so on.
git ls-files -co --exclude-standard -- '*CMakeLists.txt' | grep -v '^build' |
  xargs -r grep -Hn 'qv_\(library\|test\)[[:space:]]*(' |
  awk -v ranks="$RANKS" '
    BEGIN {
      n = split(ranks, entries, " ")
      for (i = 1; i <= n; ++i) { split(entries[i], kv, ":"); rank[kv[1]] = kv[2] }
      failed = 0
    }
    function layer(path,    p, best, bestLen) {
      sub(/^tests\//, "", path)
      best = -1; bestLen = 0
      for (p in rank) {
        if ((index(path, p "/") == 1 || path == p) && length(p) > bestLen) { best = rank[p]; bestLen = length(p) }
      }
      return best
    }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      folder = file; sub(/\/?CMakeLists\.txt$/, "", folder)
      own = layer(folder)
      call = $0; sub(/^[^(]*\(/, "", call); sub(/\).*$/, "", call)
      count = split(call, words, /[[:space:]]+/)
      for (i = 2; i <= count; ++i) {
        if (words[i] !~ /^qv_/) continue
        target = substr(words[i], 4); sub(/^platform_/, "platform/", target)
        theirs = layer(target)
        if (own >= 0 && theirs > own) {
          printf "%s:%s: links %s from a later layer\n", file, line, words[i] > "/dev/stderr"
          failed = 1
        }
      }
    }
    END {
      if (failed) { print "Layer check failed: a link points to a later folder." > "/dev/stderr"; exit 1 }
    }'
