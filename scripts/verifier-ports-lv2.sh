#!/usr/bin/env bash
# Holds the LV2 entry's idea of JUCE's ports (processor/PortsLv2.h) against
# the bundle's description JUCE's helper writes (dsp.ttl): every port of the
# table at its index with its symbol, and no other port below the
# parameters' first but those; above it, only the parameters' own (once
# scripts/corriger-ttl-lv2.sh has written them). Run by CMake right after
# JUCE's helper, so that a JUCE whose ports moved fails the build, and by
# CTest on the built bundle.
#   scripts/verifier-ports-lv2.sh BUNDLE_DIR
set -euo pipefail

bundle="${1:?usage: verifier-ports-lv2.sh BUNDLE_DIR}"
dsp="$bundle/dsp.ttl"
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
entete="$racine/processor/PortsLv2.h"
table="$racine/engine/TableParametres.h"
[ -f "$dsp" ] || { echo "verifier-ports-lv2: $dsp missing" >&2; exit 1; }

# The table's rows: { "symbol", index },
attendus="$(sed -n '/Port JUCE\[\] = {/,/};/s/^ *{ *"\([A-Za-z0-9_]*\)", *\([0-9]*\) *},.*/\1 \2/p' "$entete")"
[ -n "$attendus" ] || { echo "verifier-ports-lv2: no port found in $entete" >&2; exit 1; }
parametres="$(sed -n 's/^ *{ *"\([a-z]*\)", *"[^"]*", *GenreParametre::.*/\1/p' "$table" | tr '\n' ' ')"

# "index symbol" for every port of the description.
ecrits="$(awk '
/^\t\ta lv2:(Input|Output)Port/ { if (dans) print index_, symbole; dans = 1; index_ = ""; symbole = ""; next }
dans && /^\t\tlv2:index [0-9]+ ;$/ { index_ = $2 }
dans && /^\t\tlv2:symbol "/ { symbole = $2; gsub (/"/, "", symbole) }
dans && /^\t\]/ && ! /^\t\] , \[$/ { print index_, symbole; dans = 0 }
END { if (dans) print index_, symbole }
' "$dsp")"

awk -v attendus="$attendus" -v parametres="$parametres" -v dsp="$dsp" -v entete="$entete" '
BEGIN {
    n = split (attendus, lignes, "\n")
    for (i = 1; i <= n; ++i) { split (lignes[i], c, " "); indexAttendu[c[1]] = c[2] }
    premier = n
    split (parametres, p, " ")
    for (i in p) estParametre[p[i]] = 1
    fautes = 0
}
{
    vu[$2] = $1
    if ($2 in indexAttendu) {
        if ($1 != indexAttendu[$2]) { printf "JUCE numbers port \"%s\" %s, %s says %s\n", $2, $1, entete, indexAttendu[$2]; ++fautes }
    } else if ($1 < premier || ! ($2 in estParametre)) {
        printf "JUCE writes port \"%s\" at %s, which %s does not know\n", $2, $1, entete; ++fautes
    }
}
END {
    for (s in indexAttendu)
        if (! (s in vu)) { printf "JUCE writes no port \"%s\" (%s says %s)\n", s, entete, indexAttendu[s]; ++fautes }
    if (fautes > 0) printf "verifier-ports-lv2: %s does not have the ports the LV2 entry points take for granted\n", dsp
    exit fautes > 0
}
' <<<"$ecrits" >&2
