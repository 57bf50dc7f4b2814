#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format
# says, with Debian's clang-format 14 (another version lays some lines out
# differently); prints the files that differ and fails.
#   scripts/verifier-format.sh             check (CI)
#   scripts/verifier-format.sh --corriger  reformat those files in place
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$racine"

corriger=0
case "${1:-}" in
  "") ;;
  --corriger) corriger=1 ;;
  *) echo "usage: scripts/verifier-format.sh [--corriger]" >&2; exit 2 ;;
esac

command -v clang-format-14 >/dev/null || "$racine/scripts/installer-dependances.sh"
export FORMAT=clang-format-14

# The tracked sources only: nothing generated or vendored is tracked.
mapfile -d '' fichiers < <(git ls-files -z -- '*.cpp' '*.h')

if [ "$corriger" -eq 1 ]; then
  # clang-format 14 lays out a few constructs differently on a second pass
  # (a case label's statement broken over two lines, a comment inside #if):
  # passes go on until nothing moves.
  for passe in 1 2 3; do
    avant="$(git diff --no-ext-diff | sha1sum)"
    printf '%s\0' "${fichiers[@]}" | xargs -0 -r -n 8 -P "$(nproc)" "$FORMAT" -i --style=file
    [ "$(git diff --no-ext-diff | sha1sum)" = "$avant" ] && break
  done
  echo "${#fichiers[@]} files formatted"
  exit 0
fi

# Each file that differs, with how many of its lines would change.
ecarts="$(printf '%s\0' "${fichiers[@]}" | xargs -0 -r -n 1 -P "$(nproc)" sh -c '
  "$FORMAT" --dry-run --Werror --ferror-limit=1 --style=file "$1" 2>/dev/null && exit 0
  n=$("$FORMAT" --style=file "$1" | diff -U0 "$1" - | grep -c "^-[^-]\|^-$")
  echo "$1 ($n lines)"' _ | sort)"

if [ -n "$ecarts" ]; then
  echo "Not formatted as .clang-format says (scripts/verifier-format.sh --corriger fixes them):" >&2
  echo "$ecarts" >&2
  exit 1
fi
echo "format: ${#fichiers[@]} files as .clang-format says"
