#!/usr/bin/env bash
# Installs what is missing, builds the command line, and cleans the bundled demo recording.
#   scripts/demo.sh [BUILD_DIR]     (build/ by default)
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"

# Only the command line: no plug-in, test, benchmark or harness is built here
# (scripts/tests.sh builds them in the same folder, reusing this work).
"$racine/scripts/installer-dependances.sh" demo
export CCACHE_BASEDIR="$racine"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE=Release -DVELOURIN_TESTS=OFF -DVELOURIN_BENCH=OFF >/dev/null
# The command line and its manual page: `cmake --install build` then installs them.
cmake --build "$dossier" -j"$(nproc)" --target velourin_cli velourin_installation

entree="$racine/demo/voix-bruitee.wav"
sortie="$dossier/demo/voix-nettoyee.wav"
mkdir -p "$(dirname "$sortie")"

# Auto listens to the first six seconds, finds the hum and the noise, and
# proposes the settings, as the plug-in's Auto button does; the picture
# beside the output shows what was removed.
"$dossier/velourin" --auto --image "${sortie%.wav}.png" "$entree" "$sortie"

echo "démo nettoyée : $sortie (entrée : $entree)"
