#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, command line, tests,
# benchmarks) and runs the tests and the host tests (scripts/essai-ardour.sh,
# scripts/essai-audacity.sh, scripts/essai-pipewire.sh), then a short pass of
# the benchmarks.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$racine/build"
"$racine/scripts/construire.sh" "$dossier"

# The LV2 bundle must be found by its https URI.
LV2_PATH="$dossier/Velourin_artefacts/Release/LV2" lv2ls | grep -q '^https://' \
  || { echo "tests : lv2ls ne trouve pas le plug-in LV2 construit" >&2; exit 1; }

ctest --test-dir "$dossier" --output-on-failure -j"$(nproc)"

# Both plug-ins in Debian's Ardour, headless, against the command line.
"$racine/scripts/essai-ardour.sh" "$dossier"
# The LV2 plug-in in Debian's Audacity, headless, through its scripting pipes.
"$racine/scripts/essai-audacity.sh" "$dossier"

# The LV2 in a private PipeWire's filter-chain, and the shipped cleaned microphone.
"$racine/scripts/essai-pipewire.sh" "$dossier"

if [ "${VELOURIN_SANS_BENCH:-0}" != "1" ]; then
  # The window's tick needs an X display: a private Xvfb when there is none.
  "$racine/scripts/avec-ecran.sh" "$dossier/bench/velourin_bench" --benchmark_min_time=0.05
fi
