#!/usr/bin/env bash
# Removes what the last `cmake --install` of a build folder put in place:
# every file its build/install_manifest.txt lists, then the folders of ours
# left empty (the plug-in bundles, the documentation's folder); the shared
# folders (bin, share/man...) stay.
#   scripts/desinstaller.sh [BUILD_DIR]
# With sudo for what was installed with sudo (sudo scripts/desinstaller.sh).
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"
manifeste="$dossier/install_manifest.txt"
[ -f "$manifeste" ] || { echo "desinstaller : $manifeste introuvable (rien n'a été installé depuis ce dossier)" >&2; exit 1; }

nous() {  # PATH: one of our own folders
  case "$1" in
    */Velourin.vst3 | */Velourin.vst3/* | */Velourin.lv2 | */Velourin.lv2/* | */doc/velourin | */share/velourin) return 0 ;;
    */presets/Kestrom/Velourin | */presets/Kestrom) return 0 ;;
    *) return 1 ;;
  esac
}

n=0
while IFS= read -r f || [ -n "$f" ]; do
  [ -n "$f" ] || continue
  f="${DESTDIR:-}$f"
  if [ -e "$f" ] || [ -L "$f" ]; then
    rm -f -- "$f"
    n=$((n + 1))
  fi
  d="$(dirname -- "$f")"
  while nous "$d" && [ -d "$d" ] && rmdir -- "$d" 2>/dev/null; do
    d="$(dirname -- "$d")"
  done
done <"$manifeste"
echo "désinstallé : $n fichiers (liste : $manifeste)"
