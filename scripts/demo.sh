#!/usr/bin/env bash
# Installs what is missing, builds, and cleans the bundled demo recording.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$racine/scripts/construire.sh" "$racine/build"

entree="$racine/demo/voix-bruitee.wav"
sortie="$racine/build/demo/voix-nettoyee.wav"
mkdir -p "$(dirname "$sortie")"

# Auto listens to the first six seconds, finds the hum and the noise, and
# proposes the settings, as the plug-in's Auto button does.
"$racine/build/velourin" --auto "$entree" "$sortie"

echo "Demo cleaned: $sortie"
echo "(input: $entree)"
