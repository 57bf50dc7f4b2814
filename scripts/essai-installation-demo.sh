#!/usr/bin/env bash
# What a new user does after the demo alone: scripts/demo.sh in a build
# folder of its own, `cmake --install` into a fresh prefix (the command line
# and its manual page, nothing that was not built), then
# scripts/desinstaller.sh, which must leave no file behind.
#   scripts/essai-installation-demo.sh
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
construit="$temp/build"
prefixe="$temp/prefixe"

"$racine/scripts/demo.sh" "$construit" >"$temp/demo.txt" 2>&1 \
  || { cat "$temp/demo.txt" >&2; echo "essai-installation-demo : scripts/demo.sh a échoué" >&2; exit 1; }
[ -s "$construit/demo/voix-nettoyee.wav" ] && [ -s "$construit/demo/voix-nettoyee.png" ] \
  || { echo "essai-installation-demo : la démo n'a pas écrit son son et son image" >&2; exit 1; }

cmake --install "$construit" --prefix "$prefixe" >"$temp/installation.txt" 2>&1 \
  || { cat "$temp/installation.txt" >&2; echo "essai-installation-demo : cmake --install a échoué après la démo seule" >&2; exit 1; }
[ -x "$prefixe/bin/velourin" ] || { echo "essai-installation-demo : bin/velourin n'est pas installé" >&2; exit 1; }
ls "$prefixe"/share/man/man1/velourin.1* >/dev/null 2>&1 \
  || { echo "essai-installation-demo : la page de manuel n'est pas installée" >&2; exit 1; }
"$prefixe/bin/velourin" --version >/dev/null \
  || { echo "essai-installation-demo : le velourin installé ne démarre pas" >&2; exit 1; }
# Nothing of what the demo did not build: no plug-in, no preset without its plug-in.
reste="$(find "$prefixe" \( -name 'Velourin.vst3' -o -name 'Velourin.lv2' -o -name lv2 -o -name vst3 -o -name presets -o -name '*.vstpreset' -o -name 'velourin-standalone' \) -print)"
[ -z "$reste" ] || { echo "essai-installation-demo : installé sans avoir été construit :" >&2; echo "$reste" >&2; exit 1; }

"$racine/scripts/desinstaller.sh" "$construit" >/dev/null
fichiers="$(find "$prefixe" ! -type d -print)"
[ -z "$fichiers" ] || { echo "essai-installation-demo : laissé par la désinstallation :" >&2; echo "$fichiers" >&2; exit 1; }
echo "essai-installation-demo : après la démo seule, installé (velourin et sa page de manuel) puis désinstallé sans reste"
