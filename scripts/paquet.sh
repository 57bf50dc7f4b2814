#!/usr/bin/env bash
# Builds the Debian package of the plug-ins and the commands into the build
# folder (velourin_VERSION_ARCH.deb) and prints its path.
#   scripts/paquet.sh [BUILD_DIR]
# Install it with: sudo apt install ./build/velourin_*.deb
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"

"$racine/scripts/installer-dependances.sh" paquet
export CCACHE_BASEDIR="$racine"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# What the package holds, and nothing else (no tests, no benchmarks): a new
# build folder is configured without them, so that their packages are not
# needed; one the tests already use keeps its choices.
sans_tests=()
[ -f "$dossier/CMakeCache.txt" ] || sans_tests=(-DVELOURIN_TESTS=OFF -DVELOURIN_BENCH=OFF)
cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE=Release "${sans_tests[@]}" >/dev/null
cmake --build "$dossier" -j"$(nproc)" --target Velourin_VST3 Velourin_LV2 Velourin_Standalone \
  velourin_cli velourin_lien velourin_installation

rm -f "$dossier"/velourin_*.deb
(cd "$dossier" && cpack -G DEB -C Release >/dev/null)
ls "$dossier"/velourin_*.deb
