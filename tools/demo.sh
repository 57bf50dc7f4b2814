#!/usr/bin/env bash
# Installs what is missing, builds, and cleans the bundled demo recording.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$racine/tools/construire.sh" "$racine/build"

entree="$racine/demo/voix-bruitee.wav"
sortie="$racine/build/demo/voix-nettoyee.wav"
mkdir -p "$(dirname "$sortie")"

# The first 1.5 s hold only the room noise and the hum: Learn takes them.
"$racine/build/velourin" --learn 0:1.5 --hum 50 --harmonics 4 --reduction 20 "$entree" "$sortie"

echo "Demo cleaned: $sortie"
echo "(input: $entree)"
