#!/usr/bin/env bash
# Opens the Standalone application, lets it show its window for a few seconds
# and checks it is still running; run through scripts/avec-ecran.sh. Without
# a display (DISPLAY unset, empty, or naming no server) it must say so in
# French and exit with 1, not crash.
#   scripts/essai-standalone.sh PATH_TO_STANDALONE
set -uo pipefail
application="$1"
journal="$(mktemp)"
trap 'rm -f "$journal"' EXIT

# A display number no server answers on.
absent=""
for n in $(seq 99 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then absent=":$n"; break; fi
done
[ -n "$absent" ] || { echo "no free display number to test without a server" >&2; exit 1; }

for sansEcran in "env -u DISPLAY" "env DISPLAY=" "env DISPLAY=$absent"; do
  $sansEcran "$application" >"$journal" 2>&1 </dev/null
  statut=$?
  if [ "$statut" -ne 1 ] || ! grep -q "velourin-standalone : .*la fenêtre ne peut pas s'ouvrir" "$journal"; then
    echo "without a display ($sansEcran): status $statut instead of 1 with the French reason:" >&2
    cat "$journal" >&2
    exit 1
  fi
done

"$application" >"$journal" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the Standalone application ended by itself (status $?):" >&2
  cat "$journal" >&2
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
