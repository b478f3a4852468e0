# Shared by the checks' own tests: a work folder removed on exit, `expect`, `finish` and
# `python_interpreter`. The sourcing script sets `check` to the checker and defines `make_tree`,
# which builds the clean tree in "$work/tree" and enters it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The interpreter of the python3 on PATH, for the python checks to be run with directly: that
# python3 may be a version manager's shim, which spends more on each start than a check spends on
# a planted tree.
python_interpreter() { python3 -c 'import sys; print(sys.executable)'; }

# expect NAME RC PATTERN: the check over the tree ends with RC and, when failing, names PATTERN.
expect() {
  local out rc
  out=$("$check" "$work/tree" 2>&1); rc=$?
  if [ "$rc" -ne "$2" ] || ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $1: exit $rc (wanted $2), output:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

finish() {
  [ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
}
