#!/usr/bin/env bash
# The Windows build's tests under Wine, in a Wine prefix of their own and on a
# virtual display (scripts/avec-ecran.sh): the engine's tests (the SSE2 and
# AVX2 versions giving the same bits among them), the host harness on the
# Windows VST3, the Standalone showing its window, and the engine's output
# against the Linux build's on the same input.
#   scripts/essai-windows.sh [BUILD_DIR [LINUX_BUILD_DIR]]
# The comparison with Linux runs when LINUX_BUILD_DIR (default build/) has
# its velourin_sortie_essai. The Standalone's screenshot is written to
# BUILD_DIR/essais/standalone.png when ffmpeg is there.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$(realpath "${1:-$racine/build-windows}")"
linux="$(realpath -m "${2:-$racine/build}")"

if [ -z "${DISPLAY:-}" ] || [ -z "${VELOURIN_ECRAN_WINDOWS:-}" ]; then
  # Everything below on one display: Wine's own processes live as long as the prefix.
  VELOURIN_ECRAN_WINDOWS=1 exec "$racine/scripts/avec-ecran.sh" "$0" "$dossier" "$linux"
fi

essais="$dossier/essais"
rm -rf "$essais"
mkdir -p "$essais"
WINEPREFIX="$(mktemp -d /tmp/velourin-wine-XXXXXX)"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko to offer to install: nothing here uses .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
finir() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap finir EXIT

debut=$SECONDS
wineboot -i >/dev/null 2>&1
echo "windows: Wine prefix ready in $((SECONDS - debut)) s"

echec=0
etape() {
  local nom="$1"
  shift
  echo "windows: $nom"
  if ! "$@"; then
    echo "windows: FAILED: $nom" >&2
    echec=1
  fi
}

# The engine, the processor, the analysis, the Auto action and the link.
etape "engine's tests" wine "$dossier/tests/velourin_tests.exe" --gtest_brief=1

# The Windows VST3 loaded as a Windows DAW loads it.
etape "host harness on the VST3" wine "$dossier/tests/hote/velourin_tests_hote.exe" --gtest_brief=1

# The Standalone starts and shows its window (the title is the product's name).
standalone() {
  wine "$dossier/Velourin_artefacts/Release/Standalone/Velourin.exe" >"$essais/standalone.log" 2>&1 &
  local programme=$! vue=""
  for _ in $(seq 1 60); do
    vue="$(xwininfo -root -tree 2>/dev/null | grep '"Velourin"' | grep -v '1x1+' || true)"
    [ -n "$vue" ] && break
    sleep 0.5
  done
  sleep 2  # painted
  if [ -n "$vue" ] && command -v ffmpeg >/dev/null 2>&1; then
    ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$essais/standalone.png" || true
  fi
  kill "$programme" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$programme" 2>/dev/null || true
  [ -n "$vue" ] || { echo "no window named Velourin on $DISPLAY" >&2; return 1; }
  echo "$vue" | head -1
}
etape "Standalone shows its window" standalone

# The same input through the Windows and the Linux engines, each instruction set.
comparer() {
  local entree="$racine/demo/voix-bruitee.wav" jeu jeux=(base)
  grep -qw avx2 /proc/cpuinfo && jeux+=(avx2)
  printf '%s\n' "${jeux[@]}" >"$essais/jeux"
  for jeu in "${jeux[@]}"; do
    wine "$dossier/tests/velourin_sortie_essai.exe" "$entree" "$essais/windows-$jeu.f32" "$jeu" || return 1
    "$linux/tests/velourin_sortie_essai" "$entree" "$essais/linux-$jeu.f32" "$jeu" || return 1
  done
  python3 - "$essais" <<'PYTHON'
import array, math, sys
dossier = sys.argv[1]
def lire(nom):
    a = array.array("f")
    with open(f"{dossier}/{nom}.f32", "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a
ok = True
jeux = open(f"{dossier}/jeux").read().split()
for jeu in jeux:
    w, l = lire(f"windows-{jeu}"), lire(f"linux-{jeu}")
    if len(w) != len(l) or not w:
        print(f"{jeu}: {len(w)} samples from Windows, {len(l)} from Linux"); ok = False; continue
    ecart = max(abs(a - b) for a, b in zip(w, l))
    pareils = sum(1 for a, b in zip(w, l) if a == b)
    energie = math.sqrt(sum(b * b for b in l) / len(l))
    rms = math.sqrt(sum((a - b) ** 2 for a, b in zip(w, l)) / len(l))
    niveau = 20 * math.log10(rms / energie) if rms > 0 else float("-inf")
    print(f"{jeu}: {len(l)} samples, {pareils} identical, largest difference {ecart:.3g}, "
          f"difference {niveau:.1f} dB under the output")
    # Float rounding: the two C libraries' exp, log and sin differ in the last bit.
    if ecart > 1e-4 or niveau > -100:
        ok = False
# Within each build the two instruction sets give the same bits.
for systeme in ("windows", "linux") if "avx2" in jeux else ():
    if lire(f"{systeme}-base") != lire(f"{systeme}-avx2"):
        print(f"{systeme}: SSE2 and AVX2 differ"); ok = False
sys.exit(0 if ok else 1)
PYTHON
}
if [ -x "$linux/tests/velourin_sortie_essai" ]; then
  etape "output against the Linux build's" comparer
else
  echo "windows: no Linux build in $linux: output comparison skipped"
fi

exit $echec
