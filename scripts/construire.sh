#!/usr/bin/env bash
# Installs what is missing, then configures and builds into a build folder.
#   scripts/construire.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"
shift || true

"$racine/scripts/installer-dependances.sh"

# ccache keys on paths relative to the source tree, so every build folder shares hits.
export CCACHE_BASEDIR="$racine"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# The tests and benchmarks are on unless the arguments say otherwise (a
# folder that scripts/demo.sh configured without them gets them back).
cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE=Release -DVELOURIN_TESTS=ON -DVELOURIN_BENCH=ON "$@" >/dev/null
cmake --build "$dossier" -j"$(nproc)"
