#!/usr/bin/env bash
# The window reaches the processor through editor/Raccords.h only: no header
# of editor/ brings in, even through other headers, the engine's code, the
# link, the analysis of an excerpt or the processor itself, and no source of editor/
# includes them directly. The engine's plain records (the parameter table,
# the settings and the named levels) are allowed. With --tout, the sources' includes are
# followed through every header too.
#   tests/inclusions-fenetre.sh ROOT [--tout]
set -uo pipefail
racine="$1"
tout="${2:-}"
cd "$racine" || exit 2

interdit() {
  case "$1" in
    engine/TableParametres.h|engine/Reglages.h|engine/Niveaux.h) return 1 ;;
    engine/*|link/*|analysis/AnalyseBruit.h|processor/DebruiteurProcessor.h|processor/FilMesures.h) return 0 ;;
  esac
  return 1
}

inclusions() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

# Prints "header <- chain" for every forbidden header reached from a file.
suivre() {
  local depart="$1" profond="$2"
  declare -A vus=()
  local file=("$depart") chaine=("$depart")
  while [ ${#file[@]} -gt 0 ]; do
    local f="${file[0]}" c="${chaine[0]}"
    file=("${file[@]:1}")
    chaine=("${chaine[@]:1}")
    for i in $(inclusions "$f"); do
      [ -f "$i" ] || continue
      [ -n "${vus[$i]:-}" ] && continue
      vus[$i]=1
      if interdit "$i"; then
        echo "$i <- $c"
        continue
      fi
      if [ "$profond" = oui ]; then
        file+=("$i")
        chaine+=("$c <- $i")
      fi
    done
  done
}

fautes=0
for f in editor/*.h editor/*.cpp; do
  case "$f" in
    *.h) profond=oui ;;
    *) [ "$tout" = --tout ] && profond=oui || profond=non ;;
  esac
  while read -r ligne; do
    [ -n "$ligne" ] || continue
    echo "$f reaches $ligne" >&2
    fautes=$((fautes + 1))
  done < <(suivre "$f" "$profond")
done
[ "$fautes" -eq 0 ]
