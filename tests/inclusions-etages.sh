#!/usr/bin/env bash
# The product's folders stand on floors, and a file includes only what stands
# on a lower floor or in its own folder: the ground holds what every layer
# may read (the JUCE-free engine with its parameter table, and look/ with
# the texts and numbers), the command line and the benchmarks stand on top.
# One pair runs back up, the editor and the processor that JUCE's
# createEditor makes: the processor names the window to make it, and
# implements the window's few calls (editor/Raccords.h) on its side.
#   tests/inclusions-etages.sh ROOT
set -uo pipefail
racine="$1"
cd "$racine" || exit 2

declare -A etage=(
  [engine]=1 [look]=1
  [link]=2 [autosetting]=2
  [analysis]=3
  [processor]=4
  [editor]=5
  [cli]=6
  [bench]=7
)

# "file -> included header" allowed to run back up.
declare -A permis=(
  ["processor/DebruiteurProcessor.cpp -> editor/DebruiteurEditor.h"]=1
  ["processor/RaccordsFenetre.cpp -> editor/Raccords.h"]=1
)

fautes=0
for dossier in "${!etage[@]}"; do
  while IFS= read -r -d '' f; do
    while IFS= read -r inclus; do
      cible="${inclus%%/*}"
      [ "$cible" != "$inclus" ] || continue       # a generated header beside the file
      [ -n "${etage[$cible]:-}" ] || continue     # tests/ and the libraries
      [ "$cible" = "$dossier" ] && continue
      [ "${etage[$cible]}" -lt "${etage[$dossier]}" ] && continue
      [ -n "${permis["$f -> $inclus"]:-}" ] && continue
      echo "$f (floor ${etage[$dossier]}) includes $inclus (floor ${etage[$cible]})" >&2
      fautes=$((fautes + 1))
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done < <(find "$dossier" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# Every product folder has its floor: a new one must be placed.
for d in */; do
  d="${d%/}"
  case "$d" in tests|scripts|docs|packaging|resources|demo|build*) continue ;; esac
  if [ -z "${etage[$d]:-}" ] && [ -n "$(find "$d" -type f \( -name '*.h' -o -name '*.cpp' \) -print -quit)" ]; then
    echo "$d/ holds C++ sources but has no floor in $0" >&2
    fautes=$((fautes + 1))
  fi
done
[ "$fautes" -eq 0 ]
