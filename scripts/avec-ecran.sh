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

# Xvfb picks a free display number and writes it to the descriptor given.
tube="$(mktemp -u)"
mkfifo "$tube"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tube" >/dev/null 2>&1 &
serveur=$!
read -r -t 20 numero <"$tube"
rm -f "$tube"
if [ -z "${numero:-}" ]; then
  kill "$serveur" 2>/dev/null
  echo "avec-ecran: Xvfb did not start" >&2
  exit 1
fi

export DISPLAY=":$numero"
"$@"
statut=$?
kill "$serveur" 2>/dev/null
wait "$serveur" 2>/dev/null
exit $statut
