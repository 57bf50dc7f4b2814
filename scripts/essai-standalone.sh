#!/usr/bin/env bash
# Opens the Standalone application, lets it show its window for a few seconds
# and checks it is still running; run through scripts/avec-ecran.sh.
#   scripts/essai-standalone.sh PATH_TO_STANDALONE
set -uo pipefail
application="$1"
journal="$(mktemp)"
"$application" >"$journal" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the Standalone application ended by itself (status $?):" >&2
  cat "$journal" >&2
  rm -f "$journal"
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
rm -f "$journal"
exit 0
