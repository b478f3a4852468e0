#!/usr/bin/env bash
# with-x-server.sh COMMAND [ARGUMENT...]: runs the command on an X server of its own (Xvfb, one screen
# of 1280 × 1024 in 24 bits) and ends the server after it; the command's exit status is the script's.
# The server picks a free display itself (-displayfd), so that runs side by side never share one, as
# two xvfb-run -a started at once can.
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/qv-xserver.XXXXXX")
server=
finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT
trap 'exit 130' INT TERM
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
server=$!
# The server writes its display's number once it takes connections.
for _ in $(seq 300); do
  [ -s "$folder/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "$0: the X server did not start:" >&2
    cat "$folder/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$folder/display" ]; then
  echo "$0: the X server gave no display in 30 s" >&2
  exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$folder/display")" "$@"
