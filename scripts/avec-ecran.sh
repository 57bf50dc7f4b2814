#!/usr/bin/env bash
# Runs a command with an X display: the one in DISPLAY when it answers, else a
# private Xvfb started for the command and stopped after it (CI has no display).
#   scripts/avec-ecran.sh COMMAND [ARGS...]
set -uo pipefail

if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
if [ -n "${DISPLAY:-}" ] && ! command -v xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

command -v Xvfb >/dev/null 2>&1 || { echo "avec-ecran: Xvfb is missing (scripts/installer-dependances.sh)" >&2; exit 1; }

# A free display number from 10 up, never :0: a process without DISPLAY (a
# plug-in loaded by a host without a desktop, as some tests do while these
# run) falls back on :0, and would lose its connection when this server stops.
# Xvfb writes the number to the descriptor given once it is ready.
numero=""
for n in $(seq 10 99); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  tube="$(mktemp -u)"
  mkfifo "$tube"
  Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tube" >/dev/null 2>&1 &
  serveur=$!
  read -r -t 20 numero <"$tube"
  rm -f "$tube"
  [ -n "$numero" ] && break
  kill "$serveur" 2>/dev/null  # taken meanwhile by another server: the next one
  wait "$serveur" 2>/dev/null
done
if [ -z "$numero" ]; then
  echo "avec-ecran: Xvfb did not start" >&2
  exit 1
fi

export DISPLAY=":$numero"
"$@"
statut=$?
kill "$serveur" 2>/dev/null
wait "$serveur" 2>/dev/null
exit $statut
