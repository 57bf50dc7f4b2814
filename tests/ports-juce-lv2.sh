#!/usr/bin/env bash
# JUCE's LV2 ports are where the entry points take them (processor/PortsLv2.h)
# in the built bundle's description, and the check that the build runs fails
# on a description where JUCE moved, renamed, dropped or added a port.
#   tests/ports-juce-lv2.sh VERIFIER BUNDLE_DIR
set -uo pipefail
verifier="$1"
bundle="$2"

"$verifier" "$bundle" || { echo "the built bundle's ports differ from processor/PortsLv2.h" >&2; exit 1; }

travail="$(mktemp -d)"
trap 'rm -rf "$travail"' EXIT

# What JUCE might do in another version, each on a copy of the description.
cas=(
  "latency moved|s/^\t\tlv2:index 6 ;$/\t\tlv2:index 11 ;/"
  "the atom ports swapped|s/^\t\tlv2:index 4 ;$/\t\tlv2:index X ;/; s/^\t\tlv2:index 5 ;$/\t\tlv2:index 4 ;/; s/^\t\tlv2:index X ;$/\t\tlv2:index 5 ;/"
  "free-wheeling renamed|s/^\t\tlv2:symbol \"freeWheeling\" ;$/\t\tlv2:symbol \"free_wheeling\" ;/"
  "enabled dropped|/^\t\tlv2:symbol \"enabled\" ;$/d"
  "a port of its own after enabled|s/^\t\tlv2:symbol \"reduction\" ;$/\t\tlv2:symbol \"bypass\" ;/"
)
fautes=0
for c in "${cas[@]}"; do
  nom="${c%%|*}"
  mkdir -p "$travail/$nom"
  sed "${c#*|}" "$bundle/dsp.ttl" > "$travail/$nom/dsp.ttl"
  if cmp -s "$bundle/dsp.ttl" "$travail/$nom/dsp.ttl"; then
    echo "$nom: the description was not changed (the case no longer applies)" >&2
    fautes=$((fautes + 1))
  elif "$verifier" "$travail/$nom" 2>/dev/null; then
    echo "$nom: not caught" >&2
    fautes=$((fautes + 1))
  fi
done
[ "$fautes" -eq 0 ]
