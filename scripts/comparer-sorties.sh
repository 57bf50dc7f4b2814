#!/usr/bin/env bash
# Cleans the same inputs with two builds of the command line and compares the
# written WAV files byte for byte: a change meant to leave the sound alone
# must leave every output identical.
#   scripts/comparer-sorties.sh OLD_VELOURIN NEW_VELOURIN
# Inputs: the demo recording and generated files (mono and stereo, 44.1 and
# 96 kHz); each goes through a table of settings. Exits 1 on any difference.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_VELOURIN NEW_VELOURIN" >&2
  exit 2
fi
ancien="$1"
nouveau="$2"
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT

# A voice-like tone over noise and 50 Hz hum, with pauses; the same bytes on every run.
python3 - "$dossier" <<'PY'
import math, random, struct, sys, wave
dossier = sys.argv[1]
for taux, canaux in ((44100, 1), (44100, 2), (96000, 1), (96000, 2)):
    alea = random.Random(7)
    n = int(taux * 4.0)
    trames = bytearray()
    for i in range(n):
        t = i / taux
        voix = 0.3 * math.sin(2 * math.pi * 180 * t) * (1.0 if t % 1.5 < 1.0 else 0.0)
        fond = 0.01 * math.sin(2 * math.pi * 50 * t) + 0.003 * (alea.random() * 2 - 1)
        for c in range(canaux):
            trames += struct.pack('<h', int(32767 * max(-1.0, min(1.0, voix * (1 - 0.3 * c) + fond))))
    with wave.open('%s/genere-%d-%d.wav' % (dossier, taux, canaux), 'wb') as w:
        w.setnchannels(canaux)
        w.setsampwidth(2)
        w.setframerate(taux)
        w.writeframes(bytes(trames))
PY

reglages=(
  ""
  "--auto"
  "--hum 50 --harmonics 12"
  "--reduction 30 --sensitivity 8 --smoothing 10"
  "--listen on"
  "--mix 40 --output -6"
  "--adaptive off"
  "--tracking fast"
  "--cold-start"
  "--block 1"
  "--block 4096"
  "--hum 60 --bypass"
)

echecs=0
essais=0
for entree in "$racine/demo/voix-bruitee.wav" "$dossier"/genere-*.wav; do
  for r in "${reglages[@]}"; do
    # shellcheck disable=SC2086  # the settings are several words on purpose
    "$ancien" $r "$entree" "$dossier/ancien.wav" >/dev/null 2>&1; ea=$?
    # shellcheck disable=SC2086
    "$nouveau" $r "$entree" "$dossier/nouveau.wav" >/dev/null 2>&1; en=$?
    essais=$((essais + 1))
    nom="$(basename "$entree") [${r:-defaults}]"
    if [ "$ea" -ne 0 ] || [ "$en" -ne 0 ]; then
      echo "FAILED TO RUN  $nom (status $ea, $en)"
      echecs=$((echecs + 1))
    elif cmp -s "$dossier/ancien.wav" "$dossier/nouveau.wav"; then
      echo "identical      $nom"
    else
      echo "DIFFERENT      $nom"
      echecs=$((echecs + 1))
    fi
  done
done

echo "$((essais - echecs)) of $essais outputs identical"
[ "$echecs" -eq 0 ]
