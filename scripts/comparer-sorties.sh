#!/usr/bin/env bash
# Runs two builds of the command line over the same inputs and settings and
# checks that they write the same bytes: a change meant to leave the sound
# alone (a restructuring, a new compiler flag) must pass it.
#   scripts/comparer-sorties.sh ANCIEN_VELOURIN NOUVEAU_VELOURIN
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage : $0 ANCIEN_VELOURIN NOUVEAU_VELOURIN" >&2
    exit 2
fi
ancien="$(realpath "$1")"
nouveau="$(realpath "$2")"
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$racine/demo/voix-bruitee.wav"

travail="$(mktemp -d)"
trap 'rm -rf "$travail"' EXIT

# The inputs: the demo recording (48 kHz mono) as it is, brought to 44.1 kHz
# stereo and to 96 kHz, and a generated voice-less signal (pink noise, a
# 50 Hz hum with harmonics, a tone that comes and goes), mono and stereo.
entrees=()
cp "$demo" "$travail/demo-48k-mono.wav"; entrees+=(demo-48k-mono)
sox "$demo" -r 44100 -c 2 "$travail/demo-44k-stereo.wav" remix 1 1v0.7; entrees+=(demo-44k-stereo)
sox "$demo" -r 96000 "$travail/demo-96k-mono.wav"; entrees+=(demo-96k-mono)
for r in 44100 96000; do
    sox -R -n -r "$r" -b 24 -c 1 "$travail/bruit-$r.wav" synth 6 pinknoise vol 0.05
    sox -R -n -r "$r" -b 24 -c 1 "$travail/ronfle-$r.wav" synth 6 sine 50 sine 150 sine 250 remix 1,2,3 vol 0.1
    sox -R -n -r "$r" -b 24 -c 1 "$travail/ton-$r.wav" synth 6 sine 440 tremolo 0.5 100 vol 0.2
    sox -R -m "$travail/bruit-$r.wav" "$travail/ronfle-$r.wav" "$travail/ton-$r.wav" "$travail/gen-$r-mono.wav"
    sox -R "$travail/gen-$r-mono.wav" "$travail/gen-$r-stereo.wav" remix 1 1v-0.5
    entrees+=("gen-$r-mono" "gen-$r-stereo")
done

reglages=(
    ""
    "--auto"
    "--hum 50 --harmonics 12"
    "--hum 60 --harmonics 1"
    "--reduction 30 --sensitivity 8 --smoothing 10"
    "--reduction 0"
    "--listen on"
    "--mix 40 --output -6"
    "--output 12"
    "--adaptive off"
    "--adaptive off --learn 0:1"
    "--tracking fast"
    "--tracking fast --auto"
    "--cold-start"
    "--block 1"
    "--block 4096"
    "--keep-latency --bits 16"
    "--bypass"
)

echecs=0
essais=0
for e in "${entrees[@]}"; do
    for r in "${reglages[@]}"; do
        essais=$((essais + 1))
        # shellcheck disable=SC2086  # the settings are several words
        # Both write to the same name, since the messages show it.
        "$ancien" $r "$travail/$e.wav" "$travail/sortie.wav" >"$travail/ancien.txt" 2>&1 || echo "(statut $?)" >>"$travail/ancien.txt"
        mv "$travail/sortie.wav" "$travail/ancien.wav" 2>/dev/null || true
        # shellcheck disable=SC2086
        "$nouveau" $r "$travail/$e.wav" "$travail/sortie.wav" >"$travail/nouveau.txt" 2>&1 || echo "(statut $?)" >>"$travail/nouveau.txt"
        mv "$travail/sortie.wav" "$travail/nouveau.wav" 2>/dev/null || true
        if cmp -s "$travail/ancien.wav" "$travail/nouveau.wav" && cmp -s "$travail/ancien.txt" "$travail/nouveau.txt"; then
            echo "identique   $e ${r:-(défauts)}"
        else
            echo "DIFFÉRENT   $e ${r:-(défauts)}"
            echecs=$((echecs + 1))
        fi
        rm -f "$travail/ancien.wav" "$travail/nouveau.wav"
    done
done

echo "$((essais - echecs)) sur $essais identiques"
[ "$echecs" -eq 0 ]
