#!/usr/bin/env bash
# The standard-include check over a small tree of its own: the build's header check parses each
# header with the standard headers precompiled, so a missing standard include is this check's to
# find. Passes on the clean tree and fails, naming the header and the missing include, on each
# planted case.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-std-includes.py"
source "$(dirname "$0")/planted-tree.sh"
python=$(python_interpreter)
std_check() { "$python" "$script" "$1"; }
check=std_check

# A clean tree: Base.h includes what it uses; Staff.h has <vector> and <cstdint> through Base.h and
# <map> itself; names in comments and strings need nothing.
make_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"/{score/containers,layout}
  cd "$work/tree"
  printf '#pragma once\n#include <cstdint>\n#include <vector>\nstruct Base { std::vector<uint32_t> ids; };\n' \
    > score/Base.h
  printf '#pragma once\n#include "score/Base.h"\n#include <map>\n// std::unique_ptr in a comment\n' > score/containers/Staff.h
  printf 'struct Staff : Base { std::map<int, int> slots; const char* name = "std::string"; };\n' \
    >> score/containers/Staff.h
  printf '#pragma once\n#include "score/containers/Staff.h"\nstruct Line { std::vector<Staff> staves; };\n' \
    > layout/Line.h
}

make_tree; expect "clean tree" 0 ""

make_tree; printf 'struct Owner { std::unique_ptr<Base> base; };\n' >> score/containers/Staff.h
expect "name of <memory> without it" 1 "score/containers/Staff.h: uses a name of <memory> without including it"

make_tree; printf '#pragma once\nstruct Span { int64_t from = 0; };\n' > layout/Span.h
expect "fixed-width integer without <cstdint>" 1 "layout/Span.h: uses a name of <cstdint> without including it"

make_tree; printf '#pragma once\n#include <vector>\nstruct Name { std::string text; };\n' > score/Name.h
expect "a header that has another standard header only" 1 "score/Name.h: uses a name of <string> without including it"

make_tree; sed -i 's/#include <vector>//' score/Base.h
expect "a missing include found in the header that lost it" 1 "score/Base.h: uses a name of <vector>"
expect "a missing include found in every header that relies on it" 1 "layout/Line.h: uses a name of <vector>"

finish
