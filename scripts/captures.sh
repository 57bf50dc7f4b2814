#!/usr/bin/env bash
# Renders the window's screenshots into docs/ (the README shows them).
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"
cmake --build "$dossier" -j2 --target velourin_captures >/dev/null
"$racine/scripts/avec-ecran.sh" "$dossier/tests/velourin_captures" "$racine/docs"
