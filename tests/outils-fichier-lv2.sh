#!/usr/bin/env bash
# Debian's file tools run the LV2 bundle on a WAV: lv2file (no bound on
# blocks, its own block lengths, longer ones too) and lv2apply (audio and
# control ports only, no URID map); each output must equal the command
# line's with the same settings, started cold and with the latency kept,
# sample for sample. Skipped (77) when a tool is missing.
#   tests/outils-fichier-lv2.sh BUNDLE_DIR VELOURIN_CLI URI INPUT.wav
set -euo pipefail

bundle="$(realpath "$1")"
velourin="$2"
uri="$3"
entree="$4"

for outil in lv2file lv2apply sox; do
  if ! command -v "$outil" >/dev/null; then
    echo "outils-fichier-lv2: $outil missing (scripts/installer-dependances.sh installs it): skipped"
    exit 77
  fi
done

travail="$(mktemp -d)"
trap 'rm -rf "$travail"' EXIT
mkdir "$travail/lv2"
ln -s "$bundle" "$travail/lv2/Velourin.lv2"
export LV2_PATH="$travail/lv2"

# The plug-in's buses are stereo: a stereo float copy of the input.
sox -D "$entree" -c 2 -e floating-point -b 32 "$travail/entree.wav"
"$velourin" --tracking steady --causal --cold-start --keep-latency --reduction 18 --hum 50 --output -3 \
  "$travail/entree.wav" "$travail/velourin.wav" >/dev/null
sox "$travail/velourin.wav" -t f32 "$travail/velourin.f32"

comparer() {
  local nom="$1"
  sox "$travail/$nom.wav" -t f32 "$travail/$nom.f32"
  if ! cmp -s "$travail/velourin.f32" "$travail/$nom.f32"; then
    echo "outils-fichier-lv2: $nom differs from the command line's output" \
      "($(stat -c %s "$travail/$nom.f32") bytes against $(stat -c %s "$travail/velourin.f32"))" >&2
    exit 1
  fi
  echo "$nom: same output as the command line"
}

for bloc in 512 20000; do
  lv2file -b "$bloc" -i "$travail/entree.wav" -o "$travail/lv2file-$bloc.wav" \
    -p reduction:18 -p ronflement:1 -p sortie:-3 "$uri" >/dev/null
  comparer "lv2file-$bloc"
done

lv2apply -i "$travail/entree.wav" -o "$travail/lv2apply.wav" \
  -c reduction 18 -c ronflement 1 -c sortie -3 "$uri"
comparer lv2apply
