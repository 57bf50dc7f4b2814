#!/usr/bin/env bash
# Fails unless the shared object's defined dynamic symbols are exactly the
# names given (a host sees nothing else of the plug-in).
#   tests/symboles-exportes.sh SHARED_OBJECT NAME...
set -euo pipefail
objet="$1"
shift
trouves="$(nm -D --defined-only "$objet" | awk '{ print $NF }' | sort)"
attendus="$(printf '%s\n' "$@" | sort)"
if [ "$trouves" != "$attendus" ]; then
  echo "exported from $objet:" >&2
  diff <(echo "$attendus") <(echo "$trouves") >&2 || true
  exit 1
fi
