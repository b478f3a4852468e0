#!/usr/bin/env bash
# The layer check over a small tree of its own: passes on the clean tree and fails, naming the
# place, on each planted case.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
source "$(dirname "$0")/planted-tree.sh"

# A clean tree: score links and includes only earlier layers; layout links score; app declares a
# library of its own.
make_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"/{score,layout,app,tools,tests/score,tests/support}
  cd "$work/tree"
  printf 'qv_library(qv_score qv_platform_core\n  qv_edit)  # qv_layout in a comment\n' > score/CMakeLists.txt
  printf '#include "edit/Undo.h"\n#include <vector>\n#include <platform/core/Assert.h>\n' > score/Score.cpp
  printf 'qv_library(qv_layout qv_score)\n' > layout/CMakeLists.txt
  printf '#include "score/Score.h"\n' > layout/Layout.cpp
  printf 'add_library(qv_handover STATIC Handover.cpp)\ntarget_link_libraries(qv_app PUBLIC qv_handover\n  qv_layout)\n' > app/CMakeLists.txt
  printf 'target_link_libraries(tool PRIVATE qv_app)\n' > tools/CMakeLists.txt
  printf 'qv_test(score_tests qv_score)\n' > tests/score/CMakeLists.txt
  printf '#include "score/Score.h"\n#include "fixtures/support/ByteFixture.h"\n' > tests/score/ScoreTest.cpp
}

make_tree; expect "clean tree" 0 ""

make_tree; printf '#include "layout/Layout.h"\n' >> score/Score.cpp
expect "include in quotes" 1 "score/Score.cpp:4: includes layout/Layout.h"

make_tree; printf '#  include <layout/Layout.h>\n' >> score/Score.cpp
expect "include in angle brackets" 1 "score/Score.cpp:4: includes layout/Layout.h"

make_tree; printf '#include <app/Main.h>\n' >> tests/score/ScoreTest.cpp
expect "test including a later layer" 1 "tests/score/ScoreTest.cpp:3: includes app/Main.h"

# Tools, benchmarks and fuzz targets take shared test helpers from fixtures/, never from tests/; a
# fixture keeps to the layer of the folder it mirrors.
make_tree; mkdir -p fixtures/score bench
printf '#include "score/Score.h"\n' > fixtures/score/TestDocument.h
printf '#include "fixtures/score/TestDocument.h"\n' > bench/ScoreBench.cpp
printf '#include "fixtures/score/TestDocument.h"\n' >> tests/score/ScoreTest.cpp
expect "fixtures used by a benchmark and a test" 0 ""

make_tree; printf '#include "tests/score/TestDocument.h"\n' > tools/Tool.cpp
expect "tool including tests/" 1 "tools/Tool.cpp:1: includes tests/score/TestDocument.h from tests/"

make_tree; printf 'add_executable(tool Tool.cpp ${PROJECT_SOURCE_DIR}/tests/support/Leaks.cpp)\n' > tools/CMakeLists.txt
expect "tool compiling a source of tests/" 1 "tools/CMakeLists.txt:1: names a file of tests/"

make_tree; printf '# Leaks as in ${PROJECT_SOURCE_DIR}/tests/support/Leaks.cpp\nadd_executable(tool Tool.cpp)  # not tests/support/Leaks.h\n' > tools/CMakeLists.txt
expect "tests/ named in comments only" 0 ""

make_tree; mkdir -p fixtures/score; printf '#include "layout/Layout.h"\n' > fixtures/score/TestDocument.h
expect "fixture including a later layer" 1 "fixtures/score/TestDocument.h:1: includes layout/Layout.h"

make_tree; printf 'qv_library(qv_score qv_platform_core\n  qv_edit\n  qv_layout)\n' > score/CMakeLists.txt
expect "library call over lines" 1 "score/CMakeLists.txt:1: links qv_layout"

make_tree; printf 'qv_test(score_tests\n  qv_score qv_midi)\n' > tests/score/CMakeLists.txt
expect "test call over lines" 1 "tests/score/CMakeLists.txt:1: links qv_midi"

make_tree; printf 'target_link_libraries(qv_score PRIVATE qv_layout)\n' >> score/CMakeLists.txt
expect "target_link_libraries PRIVATE" 1 "score/CMakeLists.txt:3: links qv_layout"

make_tree; printf 'target_link_libraries(qv_score\n  INTERFACE\n    $<LINK_ONLY:qv_image>)\n' >> score/CMakeLists.txt
expect "target_link_libraries in a generator expression" 1 "links qv_image"

make_tree; printf 'target_link_libraries(qv_score qv_handover)\n' >> layout/CMakeLists.txt
expect "target_link_libraries of another folder's target" 1 "layout/CMakeLists.txt:2: links qv_handover"

make_tree; printf 'link_libraries(qv_midi)\n' >> score/CMakeLists.txt
expect "link_libraries" 1 "score/CMakeLists.txt:3: links qv_midi"

# Painting stands above layout: the layout declares what it needs drawn and never includes the painter.
make_tree; printf '#include "painting/ScorePainter.h"\n' >> layout/Layout.cpp
expect "layout including painting" 1 "layout/Layout.cpp:2: includes painting/ScorePainter.h"

make_tree; printf 'qv_library(qv_layout qv_score qv_painting)\n' > layout/CMakeLists.txt
expect "layout linking painting" 1 "layout/CMakeLists.txt:1: links qv_painting"

make_tree; mkdir -p painting; printf '#include "layout/Layout.h"\n' > painting/Painter.cpp
expect "painting including layout" 0 ""

finish
