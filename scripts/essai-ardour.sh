#!/usr/bin/env bash
# The plug-ins in a real DAW, headless: Debian's Ardour 7 with its "None
# (Dummy)" backend. For each format (LV2, VST3) a session is made with a
# stereo track holding the demo voice, Velourin is inserted and its ten
# parameters checked as Ardour lists them, some are set, the session is
# saved; ardour7-export renders it in a fresh process, and the result is
# compared with the command line's on the same audio and settings (aligned:
# the best lag must be 0, Ardour compensating the plug-in's latency). The
# session is opened and saved again by another process, then rendered four
# times, each export a fresh process reopening it: the four renders must be
# identical to the bit (the plug-in's state came back, and its analysis
# frames sit on the session's timeline, not where Ardour's pre-roll left
# them), and the first must be the command line's output on the same audio.
#
# Ardour 7.3's tools can hang or abort now and then: every Ardour process
# runs under a timeout and is tried a second time when it fails.
#   scripts/essai-ardour.sh [BUILD_DIR]
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construit="${1:-$racine/build}"
artefacts="$construit/Velourin_artefacts/Release"
for outil in ardour7-lua ardour7-new_session ardour7-export sox python3; do
  command -v "$outil" >/dev/null || { echo "essai-ardour: $outil missing (scripts/installer-dependances.sh)" >&2; exit 1; }
done
[ -d "$artefacts/LV2/Velourin.lv2" ] && [ -d "$artefacts/VST3/Velourin.vst3" ] && [ -x "$construit/velourin" ] \
  || { echo "essai-ardour: build the plug-ins and the command line first ($construit)" >&2; exit 1; }

temp="$(mktemp -d)"
# ESSAI_ARDOUR_GARDER=1 keeps the sessions and renders (the folder is printed).
trap '[ -n "${ESSAI_ARDOUR_GARDER:-}" ] && echo "essai-ardour: kept $temp" || rm -rf "$temp"' EXIT
# A home of Ardour's own (configuration, plug-in cache) for its tools, no display.
maison="$temp/maison"
mkdir -p "$maison/.vst3"
unset DISPLAY
# The build's LV2 bundle, and the system's LV2 vocabularies (the plug-in classes).
export LV2_PATH="$artefacts/LV2:/usr/lib/lv2"
# Copied with its dates: Ardour keeps a scan only if the cache file, dated to
# the second, is not older than the module, dated to the nanosecond.
cp -a "$artefacts/VST3/Velourin.vst3" "$maison/.vst3/"

journal="$temp/journal"
# Runs an Ardour tool under a timeout; a second try when it fails.
ardour() {
  local essai
  for essai in 1 2; do
    local statut=0
    HOME="$maison" timeout -k 10 "${ARDOUR_DELAI:-90}" "$@" >"$journal" 2>&1 || statut=$?
    [ "$statut" -eq 0 ] && return 0
    echo "essai-ardour: try $essai of '$1' failed (status $statut):" >&2
    tail -n 20 "$journal" >&2
  done
  return 1
}

# The host's scan: Ardour indexes VST3 plug-ins with its scanner.
ardour env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$maison/.vst3/Velourin.vst3"
uid="$(sed -n 's/.*VST3Info uid="\([0-9A-F]*\)" name="Velourin".*/\1/p' "$maison"/.cache/ardour7/vst/*.v3i | head -n 1)"
[ -n "$uid" ] || { echo "essai-ardour: Ardour's VST3 scan did not find Velourin" >&2; cat "$journal" >&2; exit 1; }

# The voice: the demo recording as 32-bit float, the same on both channels.
entree="$racine/demo/voix-bruitee.wav"
sox "$entree" -b 32 -e floating-point "$temp/voix-mono.wav"
sox -M "$temp/voix-mono.wav" "$temp/voix-mono.wav" "$temp/voix-stereo.wav"
longueur="$(soxi -s "$temp/voix-mono.wav")"

# The parameter table as the Lua script reads it: Name|kind|min|max|default;...
table="$(sed -n 's/^ *{ *"[a-z]*", *"\([^"]*\)", *GenreParametre::\([a-z]*\), *\([-0-9.]*\)f, *\([-0-9.]*\)f, *[-0-9.]*f, *\([-0-9.]*\)f,.*/\1|\2|\3|\4|\5/p' \
          "$racine/engine/TableParametres.h" | paste -sd ';')"
[ "$(tr ';' '\n' <<<"$table" | wc -l)" -eq 10 ] || { echo "essai-ardour: parameter table not read: $table" >&2; exit 1; }

# Settings away from the defaults, in plain values, and the same for the command line.
reglages="Reduction=18;Hum=1;Harmonics=4;Listen=0;Mix=90;Output=-2"
options=(--reduction 18 --hum 50 --harmonics 4 --listen off --mix 90 --output -2)

# The command line's output with the default settings, cold as a host's first
# playback (to show the settings made a difference).
"$construit/velourin" --tracking steady --causal --cold-start "$temp/voix-stereo.wav" "$temp/defauts.wav" >/dev/null

# An interpreter with numpy (the system's, should another python3 come first in PATH).
python=python3
"$python" -c 'import numpy' 2>/dev/null || python=/usr/bin/python3

# Compares an export with the command line's output on the same audio and
# settings. The command line is run again on the voice delayed by each phase
# of the plug-in's analysis frames (a hop of 384 samples at 48 kHz), to find
# the phase the host's render has: 0 when the frames sit on the session's
# timeline from its start, as the file's do from its first sample.
comparer() {  # EXPORT LABEL
  PYTHONPATH="$racine/scripts" "$python" - "$1" "$2" "$construit/velourin" "$temp/voix-stereo.wav" "$temp/defauts.wav" "$temp/phase" "${options[@]}" <<'PY'
import struct, subprocess, sys, numpy as np

from wavflottant import lire

def ecrire(chemin, x):
    x = x.astype('<f4')
    corps = x.tobytes()
    fmt = struct.pack('<HHIIHH', 3, x.shape[1], 48000, 48000 * 4 * x.shape[1], 4 * x.shape[1], 32)
    with open(chemin, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(corps)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(corps)) + corps)

export_, etiquette, velourin, voix, defauts, temp = sys.argv[1:7]
options = sys.argv[7:]
export, entree, defauts = lire(export_), lire(voix), lire(defauts)
rms = lambda v: np.sqrt(np.mean(v * v)) + 1e-30
rapport = lambda r, e: 20 * np.log10(rms(r) / rms(e - r))

rendus = {}
def rendu(phase):
    """The command line's output for the voice delayed by `phase` samples, the delay taken off."""
    if phase not in rendus:
        ecrire(temp + '-entree.wav', np.vstack([np.zeros((phase, entree.shape[1])), entree]))
        subprocess.run([velourin, '--tracking', 'steady', '--causal', '--cold-start', *options, temp + '-entree.wav', temp + '-sortie.wav'],
                       check=True, stdout=subprocess.DEVNULL)
        rendus[phase] = lire(temp + '-sortie.wav')[phase:]
    return rendus[phase]

n = len(export)
suite = slice(96000, n)  # after the first two seconds, once the noise tracker has settled
juger = lambda phase: rapport(rendu(phase)[suite], export[suite])
meilleure = max(range(0, 384, 32), key=juger)
for pas in (8, 2, 1):
    meilleure = max(range(meilleure - 3 * pas, meilleure + 3 * pas + 1, pas), key=lambda p: juger(p % 384)) % 384

reference = rendu(0)
e, r = export[:, 0], reference[:len(export), 0]
taille = 1 << int(np.ceil(np.log2(2 * n)))
correlation = np.fft.irfft(np.fft.rfft(e, taille) * np.conj(np.fft.rfft(r, taille)), taille)
decalages = np.r_[0:4097, -4096:0]
retard = int(decalages[np.argmax(correlation[decalages])])

alignee = rendu(meilleure)
print(f"{etiquette}: {n} frames (command line {len(reference)}), best lag {retard}; signal to difference "
      f"{rapport(reference, export):.1f} dB as rendered, {rapport(alignee, export):.1f} dB at the host's frame phase "
      f"({meilleure} samples), {juger(meilleure):.1f} dB after the first two seconds, largest difference "
      f"{np.max(np.abs(alignee[suite] - export[suite])):.1e} there; with default settings {rapport(defauts, export):.1f} dB")
ok = len(export) == len(reference) and retard == 0 and meilleure == 0 and juger(meilleure) > 50 and rapport(defauts, export) < 30
sys.exit(0 if ok else 1)
PY
}

# The renders of one session, to the bit (their audio: the files' headers may differ).
identiques() {  # LABEL EXPORT...
  PYTHONPATH="$racine/scripts" "$python" - "$@" <<'PY'
import sys, numpy as np
etiquette, chemins = sys.argv[1], sys.argv[2:]
def lire(chemin):
    d = open(chemin, 'rb').read()
    i = 12
    while i + 8 <= len(d):
        nom, taille = d[i:i + 4], int.from_bytes(d[i + 4:i + 8], 'little')
        if nom == b'data':
            return np.frombuffer(d[i + 8:i + 8 + taille], '<f4')
        i += 8 + taille + (taille & 1)
    return np.zeros(0, '<f4')
premier = lire(chemins[0])
ok = len(premier) > 0
for n, chemin in enumerate(chemins[1:], 2):
    x = lire(chemin)
    if len(x) != len(premier):
        print(f"{etiquette}: render {n} has {len(x)} samples, render 1 {len(premier)}")
        ok = False
        continue
    differents = int(np.count_nonzero(x != premier))
    ecart = float(np.max(np.abs(x.astype(np.float64) - premier))) if len(x) else 0.0
    print(f"{etiquette}: render {n} against render 1: {differents} samples differ, largest difference {ecart:.1e}")
    ok = ok and differents == 0
sys.exit(0 if ok else 1)
PY
}

echecs=0
for format in LV2 VST3; do
  session="$temp/session-$format"
  nom=essai
  id="$([ "$format" = LV2 ] && echo "https://velourin.kestrom.audio/plugins/velourin" || echo "$uid")"

  # The session, its track, region and plug-in (from scratch on a second try).
  creer() {
    rm -rf "$session"
    HOME="$maison" timeout -k 10 60 ardour7-new_session -s 48000 "$session" "$nom" >"$journal" 2>&1 || return 1
    HOME="$maison" VELOURIN_SESSION="$session" VELOURIN_NOM="$nom" VELOURIN_FORMAT="$format" VELOURIN_ID="$id" \
    VELOURIN_LONGUEUR="$longueur" VELOURIN_TABLE="$table" VELOURIN_REGLAGES="$reglages" \
      timeout -k 10 "${ARDOUR_DELAI:-90}" ardour7-lua "$racine/scripts/ardour/creer.lua" >"$journal" 2>&1 || return 1
    grep -aq '^FIN ' "$journal"
  }
  if ! creer && ! creer; then
    echo "essai-ardour: $format: the session could not be made:" >&2
    tail -n 30 "$journal" >&2
    exit 1
  fi
  grep -a '^\(ok\|ECHEC\|FIN\)' "$journal" | sed "s/^/$format /"
  grep -aq '^FIN reussi' "$journal" || echecs=$((echecs + 1))

  # The region's files: the voice in place of the bounced silence.
  fichiers="$(echo "$session"/interchange/*/audiofiles)"
  for canal in L R; do
    [ -f "$fichiers/voix%$canal.wav" ] || { echo "essai-ardour: $format: no region file voix%$canal.wav" >&2; exit 1; }
    cp "$temp/voix-mono.wav" "$fichiers/voix%$canal.wav"
  done
  rm -rf "$session/peaks"/*

  # The session range, which the export renders: the region's length.
  PYTHONPATH="$racine/scripts" "$python" - "$session/$nom.ardour" "$longueur" <<'PY'
import sys, xml.etree.ElementTree as ET
chemin, longueur = sys.argv[1], int(sys.argv[2])
arbre = ET.parse(chemin)
lieux = arbre.getroot().find('Locations')
# Positions in Ardour's superclock: 282240000 ticks a second.
fin = longueur * (282240000 // 48000)
ET.SubElement(lieux, 'Location', {'id': '999999', 'name': 'session', 'start': 'a0', 'end': f'a{fin}',
                                  'flags': 'IsSessionRange', 'locked': '0', 'timestamp': '0', 'cue': '0'})
arbre.write(chemin, encoding='UTF-8', xml_declaration=True)
PY

  # Reopened in a fresh process: the plug-in and the values it was given; saved again.
  montres="$(sed -n 's/^MONTRES //p' "$journal")"
  ardour env VELOURIN_SESSION="$session" VELOURIN_NOM="$nom" VELOURIN_FORMAT="$format" VELOURIN_REGLAGES_MONTRES="$montres" \
    ardour7-lua "$racine/scripts/ardour/verifier.lua"
  grep -a '^\(ok\|ECHEC\|FIN\)' "$journal" | sed "s/^/$format /"
  grep -aq '^FIN reussi' "$journal" || echecs=$((echecs + 1))

  # Rendered four times, each by yet another process, from the session as Ardour wrote it back.
  rendus=()
  for fois in 1 2 3 4; do
    ardour ardour7-export -b float -o "$temp/export-$format-$fois.wav" "$session" "$nom"
    rendus+=("$temp/export-$format-$fois.wav")
  done
  comparer "${rendus[0]}" "$format export" || echecs=$((echecs + 1))
  identiques "$format" "${rendus[@]}" || echecs=$((echecs + 1))
done

if [ "$echecs" -ne 0 ]; then
  echo "essai-ardour: $echecs failure(s)" >&2
  exit 1
fi
echo "essai-ardour: LV2 and VST3 listed, set, exported as the command line renders them, four renders identical"
