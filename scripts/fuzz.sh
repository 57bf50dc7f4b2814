#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each from its committed
# seeds; a crash fails the script and leaves the input that caused it in
# build-fuzz/crashes/<target>/.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [target...]   (all three by default)
# Without SECONDS (as CI runs it) each target makes a fixed number of
# mutations from a fixed seed into an empty scratch corpus, so a fast and a
# slow machine try nearly the same inputs (libFuzzer drifts a little from run
# to run, but no longer by how many inputs the machine's speed allowed). With
# SECONDS the run is bounded by time instead and keeps its discoveries between
# runs: for exploring, with another seed in VELOURIN_FUZZ_GRAINE (1 by default).
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$racine/build-fuzz"
secondes=""
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  secondes="$1"
  shift
fi
cibles=("$@")
[ ${#cibles[@]} -eq 0 ] && cibles=(etat wav lien)

"$racine/scripts/installer-dependances.sh"

export CCACHE_BASEDIR="$racine"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

cmake -S "$racine/tests/fuzz" -B "$dossier" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$dossier" -j"$(nproc)" --target "${cibles[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Mutations per target in the fixed replay: under a minute each on a
# two-core machine (the WAV reader is the slowest per input).
declare -A essais=([etat]=1000000 [lien]=1000000 [wav]=100000)

for c in "${cibles[@]}"; do
  # The seeds stay as committed; what the run discovers goes to a scratch corpus.
  decouvertes="$dossier/corpus/$c"
  pannes="$dossier/crashes/$c"
  if [ -z "$secondes" ]; then
    rm -rf "$decouvertes"
    borne=(-runs="${essais[$c]}" -max_total_time=600)
    echo "fuzz_$c: ${essais[$c]} mutations"
  else
    borne=(-max_total_time="$secondes")
    echo "fuzz_$c: ${secondes} s"
  fi
  mkdir -p "$decouvertes" "$pannes"
  if ! "$dossier/fuzz_$c" -seed="${VELOURIN_FUZZ_GRAINE:-1}" "${borne[@]}" -reload=0 -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$pannes/" \
       "$decouvertes" "$racine/tests/fuzz/corpus/$c" >"$dossier/fuzz_$c.log" 2>&1; then
    tail -n 60 "$dossier/fuzz_$c.log" >&2
    echo "fuzz_$c failed; the input is in $pannes/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$dossier/fuzz_$c.log" | tr '\n' ' '
  echo
done
