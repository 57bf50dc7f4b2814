#!/usr/bin/env bash
# lv2info, as a user runs it, lists at least MIN presets of the plug-in in
# the LV2 folder given (the bundle's parent), and names each one.
#   tests/presets-lv2.sh LV2_FOLDER MIN
set -euo pipefail
dossier="$(realpath "$1")"
minimum="$2"
uri="https://velourin.kestrom.audio/plugins/velourin"
liste="$(LV2_PATH="$dossier" lv2info "$uri" | awk '/^\tPresets:/ { dedans = 1; next } dedans && /^$/ { exit } dedans { sub (/^[ \t]+/, ""); print }' || true)"
nombre="$(grep -c . <<<"$liste" || true)"
if [ "$nombre" -lt "$minimum" ]; then
  echo "presets-lv2: lv2info lists $nombre preset(s) in $dossier, at least $minimum expected:" >&2
  echo "$liste" >&2
  exit 1
fi
echo "presets-lv2: $nombre presets: $(paste -sd '|' <<<"$liste" | sed 's/|/, /g')"
