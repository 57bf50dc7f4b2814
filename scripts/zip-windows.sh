#!/usr/bin/env bash
# The zip handed out for Windows: the VST3 bundle, the Standalone and a short
# French and English README, from a folder built by scripts/windows.sh.
#   scripts/zip-windows.sh BUILD_DIR     writes BUILD_DIR/Velourin-VERSION-windows-x64.zip
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$(realpath "${1:?build folder}")"
artefacts="$dossier/Velourin_artefacts/Release"
version="$(sed -n 's/^project(Velourin VERSION \([0-9.]*\).*/\1/p' "$racine/CMakeLists.txt")"

for f in "$artefacts/VST3/Velourin.vst3/Contents/x86_64-win/Velourin.vst3" "$artefacts/Standalone/Velourin.exe"; do
  [ -f "$f" ] || { echo "zip-windows: $f is missing (scripts/windows.sh first)" >&2; exit 1; }
done

nom="Velourin-$version-windows-x64"
etape="$dossier/zip/$nom"
rm -rf "$dossier/zip"
mkdir -p "$etape"
cp -r "$artefacts/VST3/Velourin.vst3" "$etape/"
cp "$artefacts/Standalone/Velourin.exe" "$etape/"
# Windows' Notepad reads the README best with CRLF line ends.
sed 's/$/\r/' "$racine/packaging/windows/LISEZMOI.txt" >"$etape/LISEZMOI-README.txt"
# The same order and dates on every run, so the same build gives the same zip.
find "$etape" -exec touch -d "@${SOURCE_DATE_EPOCH:-$(git -C "$racine" log -1 --format=%ct 2>/dev/null || echo 0)}" {} +
rm -f "$dossier/$nom.zip"
(cd "$dossier/zip" && find "$nom" | LC_ALL=C sort | zip -q -X -9 "$dossier/$nom.zip" -@)
echo "$dossier/$nom.zip"
