#!/usr/bin/env bash
# The compile-alone check over a small tree and compile database of its own: passes on the clean
# tree and fails, naming the source, on each planted case; and the database it writes names the
# batch's sources.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/compile-alone.py"
source "$(dirname "$0")/planted-tree.sh"
python=$(python_interpreter)
compiler=$(command -v clang++ || command -v g++)
# The check is run from the tree with the arguments in $mode.
check="$work/run.sh"
printf '#!/usr/bin/env bash\ncd "$1" && exec "%s" "%s" build $mode\n' "$python" "$script" > "$check"
chmod +x "$check"

# A tree of three sources: two in one unity batch (b.cpp using A from a.h, which it includes), one
# compiled alone; a precompiled header giving <cstddef>; a generated source in the build folder.
make_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"/{lib,build/lib/lib_unity}
  cd "$work/tree"
  printf 'struct A { int x; };\n' > lib/a.h
  printf '#include "lib/a.h"\nint f(A a) { return a.x; }\n' > lib/a.cpp
  printf '#include "lib/a.h"\n#include <cstddef>\nstd::size_t g(A a) { return sizeof a; }\n' > lib/b.cpp
  printf 'int h() { return 1; }\n' > lib/c.cpp
  printf '// Generated\n#include "lib/a.cpp"\n#include "lib/b.cpp"\n' > build/lib/lib_unity/unity_0.cpp
  printf '#include <cstddef>\n' > build/lib/cmake_pch.hxx
  printf 'int generated(\n' > build/lib/moc.cpp
  local flags="-I$work/tree -std=c++20 -Xclang -include -Xclang $work/tree/build/lib/cmake_pch.hxx"
  [[ $compiler != *clang++ ]] && flags="-I$work/tree -std=c++20 -include $work/tree/build/lib/cmake_pch.hxx"
  local entry='{"directory": "%s/build", "command": "%s %s -o %s.o -c %s", "file": "%s"}'
  {
    echo '['
    printf "$entry,\n" "$work/tree" "$compiler" "$flags" lib/u0 "$work/tree/build/lib/lib_unity/unity_0.cpp" "$work/tree/build/lib/lib_unity/unity_0.cpp"
    printf "$entry,\n" "$work/tree" "$compiler" "$flags" lib/c "$work/tree/lib/c.cpp" "$work/tree/lib/c.cpp"
    printf "$entry\n" "$work/tree" "$compiler" "$flags" lib/moc "$work/tree/build/lib/moc.cpp" "$work/tree/build/lib/moc.cpp"
    echo ']'
  } > build/compile_commands.json
}

export mode=--all
make_tree; expect "clean tree" 0 "3 sources, 0 failing"

make_tree; sed -i '1d' lib/b.cpp
expect "name of the batch's other source, not included" 1 "lib/b.cpp: does not compile alone"

make_tree; sed -i '2d' lib/b.cpp
expect "standard header only in the precompiled header" 1 "lib/b.cpp: does not compile alone"

make_tree; printf 'int k() { return undefined; }\n' >> lib/c.cpp
expect "source compiled alone" 1 "lib/c.cpp: does not compile alone"

# Changed sources only: against the merge base with main, committed or not, and new files.
make_tree; printf 'int k() { return undefined; }\n' >> lib/c.cpp
git init -q -b main . && git add lib && git -c user.name=t -c user.email=t@t commit -qm base
git checkout -q -b topic
printf 'notes\n' > notes && git add notes && git -c user.name=t -c user.email=t@t commit -qm notes
mode=""
expect "broken source unchanged" 0 "0 sources, 0 failing"
sed -i '1d' lib/b.cpp
expect "changed source, not committed" 1 "lib/b.cpp: does not compile alone"
git -c user.name=t -c user.email=t@t commit -qam change
expect "changed source, committed" 1 "lib/b.cpp: does not compile alone"
git checkout -q main -- lib/b.cpp
printf 'int m() { return 2; }\n' > lib/c.cpp
expect "changed source that compiles" 0 "1 sources, 0 failing"
# On main itself, the last commit's changes.
git checkout -q main && printf 'int n() { return undefined; }\n' > lib/d.cpp
git add lib/d.cpp && git -c user.name=t -c user.email=t@t commit -qm d
sed -i 's|"file": "'"$work"'/tree/lib/c.cpp"|&}, {"directory": "'"$work"'/tree/build", "command": "'"$compiler"' -c '"$work"'/tree/lib/d.cpp", "file": "'"$work"'/tree/lib/d.cpp"|' build/compile_commands.json
expect "on main, the last commit" 1 "lib/d.cpp: does not compile alone"
rm -rf .git

# The database of the sources: the batch's entry becomes one per source, with its flags but no
# precompiled header; the second run leaves it as it is.
make_tree; mode=--write-db
expect "database written" 0 ""
db=$(cat build/compile_commands.json)
for source in lib/a.cpp lib/b.cpp lib/c.cpp; do
  grep -q "\"file\": \"$work/tree/$source\"" <<<"$db" || { echo "FAIL database: no entry of $source"; failures=$((failures + 1)); }
done
grep -q unity_0 <<<"$db" && { echo "FAIL database: names the batch"; failures=$((failures + 1)); }
grep -q cmake_pch <<<"$db" && { echo "FAIL database: names the precompiled header"; failures=$((failures + 1)); }
grep -c '"file"' <<<"$db" | grep -qx 4 || { echo "FAIL database: not four entries"; failures=$((failures + 1)); }
expect "database written again" 0 ""
[ "$(cat build/compile_commands.json)" = "$db" ] || { echo "FAIL database: changed by the second run"; failures=$((failures + 1)); }
mode=--all
expect "check over the written database" 0 "3 sources, 0 failing"

finish
