#!/usr/bin/env bash
# Fails if a file under the given folders is not readable by every user, or
# a folder not searchable by every user (a plug-in installed by root must
# load for anyone).
#   tests/lisibles-par-tous.sh FOLDER...
set -euo pipefail
fautes="$(find "$@" \( -type f ! -perm -0444 \) -o \( -type d ! -perm -0555 \))"
if [ -n "$fautes" ]; then
  echo "not readable by all:" >&2
  echo "$fautes" >&2
  exit 1
fi
