#!/usr/bin/env bash
# The LV2 plug-in in Debian's Audacity 3.2, headless: Audacity under Xvfb with
# a home of its own (the bundle in ~/.lv2, its scripting module enabled in
# its configuration) must list Velourin enabled at its first start (it checks
# every new plug-in in a process of its own and disables those it cannot
# instantiate); then, through its scripting pipes, the demo voice is imported,
# selected, cleaned with Velourin's default settings and exported, and the
# export is compared with the command line's output on the same audio: as
# long, aligned (the best lag 0: Audacity compensated the plug-in's latency),
# and the same samples (Audacity gives the same position with every block it
# renders: the frames must stay where the first one placed them).
#
# Audacity's scripting pipes have fixed names in /tmp (one pair per user),
# so two of these tests at once, or a user's own Audacity, would share them:
# the test runs in a mount namespace of its own with a private /tmp (the X
# sockets' folder kept shared, the display is chosen among the free ones).
# Every step has a time limit; Audacity is stopped by its process id.
#   scripts/essai-audacity.sh [BUILD_DIR]
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construit="$(cd "${1:-$racine/build}" && pwd)"
artefacts="$construit/Velourin_artefacts/Release"
uri="https://velourin.kestrom.audio/plugins/velourin"

# An interpreter with numpy (the system's, should another python3 come first in PATH).
python=python3
"$python" -c 'import numpy' 2>/dev/null || python=/usr/bin/python3

case "${ESSAI_AUDACITY_ETAPE:-}" in
"")
  for outil in audacity Xvfb unshare sox; do
    command -v "$outil" >/dev/null || { echo "essai-audacity: $outil missing (scripts/installer-dependances.sh)" >&2; exit 1; }
  done
  "$python" -c 'import numpy' 2>/dev/null || { echo "essai-audacity: numpy missing (scripts/installer-dependances.sh)" >&2; exit 1; }
  [ -d "$artefacts/LV2/Velourin.lv2" ] && [ -x "$construit/velourin" ] \
    || { echo "essai-audacity: build the LV2 plug-in and the command line first ($construit)" >&2; exit 1; }

  temp="$(mktemp -d)"
  # ESSAI_AUDACITY_GARDER=1 keeps the home, the journal and the audio (the folder is printed).
  trap '[ -n "${ESSAI_AUDACITY_GARDER:-}" ] && echo "essai-audacity: kept $temp" || rm -rf "$temp"' EXIT
  # Root makes the namespace itself; anyone else as root of a user namespace.
  isoler=(unshare --mount)
  [ "$(id -u)" -ne 0 ] && isoler=(unshare --map-root-user --mount)
  "${isoler[@]}" true 2>/dev/null \
    || { echo "essai-audacity: no private mount namespace here ('${isoler[*]}' refused)" >&2; exit 1; }
  statut=0
  ESSAI_AUDACITY_ETAPE=isole ESSAI_AUDACITY_DOSSIER="$temp" "${isoler[@]}" "${BASH_SOURCE[0]}" "$construit" || statut=$?
  exit $statut
  ;;
isole)
  # The private /tmp: the test's folder and the X sockets' stay where they are.
  temp="$ESSAI_AUDACITY_DOSSIER"
  prive="$temp/tmp"
  mkdir -p "$prive/.X11-unix"
  chmod 1777 "$prive" "$prive/.X11-unix"
  if [ -d /tmp/.X11-unix ]; then
    mount --bind /tmp/.X11-unix "$prive/.X11-unix"
  fi
  # What the test reads or writes under /tmp stays reachable in the private
  # one: its own folder, and the checkout and the build when they are there
  # (a clone in /tmp, as CI may make).
  for dossier in "$temp" "$(realpath "$racine")" "$(realpath "$construit")"; do
    relatif="${dossier#/tmp/}"
    if [ "$relatif" != "$dossier" ] && ! mountpoint -q "$prive/$relatif" 2>/dev/null; then
      mkdir -p "$prive/$relatif"
      mount --bind "$dossier" "$prive/$relatif"
    fi
  done
  mount --rbind "$prive" /tmp
  ESSAI_AUDACITY_ETAPE=ecran exec "$racine/scripts/avec-ecran.sh" "${BASH_SOURCE[0]}" "$construit"
  ;;
ecran) ;;
*)
  echo "essai-audacity: unknown step $ESSAI_AUDACITY_ETAPE" >&2
  exit 1
  ;;
esac

# From here: a private /tmp and an X display.
temp="$ESSAI_AUDACITY_DOSSIER"
maison="$temp/maison"
journal="$temp/journal"
mkdir -p "$maison/.lv2" "$maison/.config/audacity" "$maison/.local/share" "$maison/.cache" "$temp/projets"
export HOME="$maison" XDG_CONFIG_HOME="$maison/.config" XDG_DATA_HOME="$maison/.local/share" XDG_CACHE_HOME="$maison/.cache"
cp -r "$artefacts/LV2/Velourin.lv2" "$maison/.lv2/"

# The voice: the demo recording as 32-bit float, the same on both channels.
sox "$racine/demo/voix-bruitee.wav" -b 32 -e floating-point "$temp/voix-mono.wav"
sox -M "$temp/voix-mono.wav" "$temp/voix-mono.wav" "$temp/voix-stereo.wav"
"$construit/velourin" --tracking steady --causal --cold-start "$temp/voix-stereo.wav" "$temp/reference.wav" >/dev/null

# The scripting module enabled for this very file (a module Audacity has not
# seen with this date is "new" and left off); the version written so that
# Audacity does not treat the file as an older one's and reset parts of it;
# WAV exported as 32-bit float; no splash, no update check.
# The scripting module's state for this very file (a module Audacity has not
# seen with this date is "new" and left off); the version written so that
# Audacity does not treat the file as an older one's and reset parts of it;
# WAV exported as 32-bit float; no splash, no update check.
module="$(dpkg -L audacity 2>/dev/null | grep '/mod-script-pipe\.so$' | head -n 1 || true)"
[ -n "$module" ] && [ -f "$module" ] || { echo "essai-audacity: Audacity's mod-script-pipe.so not found (dpkg -L audacity)" >&2; exit 1; }
version="$(dpkg-query -W -f='${Version}' audacity | sed 's/^[0-9]*://; s/[^0-9.].*//')"
IFS=. read -r majeure mineure micro <<<"$version"
configurer() {  # 1 (scripting on) or 0
  cat >"$maison/.config/audacity/audacity.cfg" <<EOF
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Version]
Major=${majeure:-3}
Minor=${mineure:-2}
Micro=${micro:-0}
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
[Directories]
TempDir=$temp/projets
[SamplingRate]
DefaultProjectSampleRate=48000
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
}

audacity_pid=""
arreter() {
  if [ -n "$audacity_pid" ] && kill -0 "$audacity_pid" 2>/dev/null; then
    kill "$audacity_pid" 2>/dev/null || true
    for _ in $(seq 40); do kill -0 "$audacity_pid" 2>/dev/null || break; sleep 0.25; done
    kill -KILL "$audacity_pid" 2>/dev/null || true
  fi
  if [ -n "$audacity_pid" ]; then wait "$audacity_pid" 2>/dev/null || true; fi
  audacity_pid=""
}
trap arreter EXIT
# A fresh temporary folder each time: a project left by a stopped Audacity
# would be offered for recovery, in a dialog.
demarrer() {
  rm -rf "$temp/projets" && mkdir -p "$temp/projets"
  timeout -k 5 "${AUDACITY_DELAI:-90}" audacity >>"$journal" 2>&1 &
  audacity_pid=$!
}
journal_montre() {
  echo "essai-audacity: Audacity's journal:" >&2
  grep -av '^\(Server \|$\|.*Gdk-CRITICAL\)' "$journal" | tail -n 30 >&2 || true
}

# Waits for the project's window (its file in the temporary folder), or fails.
fenetre() {  # WHAT
  local limite=$((SECONDS + 60))
  until compgen -G "$temp/projets/*.aup3unsaved" >/dev/null; do
    if ! kill -0 "$audacity_pid" 2>/dev/null || [ "$SECONDS" -ge "$limite" ]; then
      echo "essai-audacity: $1: Audacity did not open its window (a dialog in the way?)" >&2
      journal_montre
      exit 1
    fi
    sleep 0.2
  done
}

# The first start, scripting off: Audacity checks the new plug-ins, each in a
# process of its own that loads the modules too (whose scripting pipes would
# take the names of the main process's), and records what it found.
configurer 0
demarrer
fenetre "first start"
arreter
PYTHONPATH="$racine/scripts" "$python" - "$maison/.config/audacity/pluginregistry.cfg" "$uri" <<'PY'
import configparser, sys
chemin, uri = sys.argv[1:3]
registre = configparser.RawConfigParser(strict=False, interpolation=None)
# wxWidgets' format: keys before the first section, sections by full path.
registre.read_string('[_]\n' + open(chemin, encoding='utf-8', errors='replace').read())
trouves = [registre[s] for s in registre.sections() if registre[s].get('Path') == uri]
for t in trouves:
    print(f"first start: {t.get('Name')} ({t.get('EffectFamily')}) Enabled={t.get('Enabled')} Valid={t.get('Valid')}")
if not trouves:
    sys.exit(f'essai-audacity: Audacity did not register {uri}')
if not any(t.get('Enabled') == '1' and t.get('Valid') == '1' for t in trouves):
    sys.exit('essai-audacity: Audacity registered the plug-in disabled ("Incompatible plugin(s)")')
PY

# The second start, scripting on; the commands through the pipes, each with a time limit.
configurer 1
demarrer
fenetre "second start"
statut=0
PYTHONPATH="$racine/scripts" "$python" - "$temp" "$audacity_pid" <<'PY' || statut=$?
import errno, os, select, sys, time
temp, pid = sys.argv[1], int(sys.argv[2])
uid = os.getuid()
vers, depuis = f'/tmp/audacity_script_pipe.to.{uid}', f'/tmp/audacity_script_pipe.from.{uid}'

def vivant():
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False

def echec(texte):
    print(f'essai-audacity: {texte}', file=sys.stderr)
    sys.exit(1)

# Audacity opens the pipe it reads first, then the one it writes.
limite = time.monotonic() + 30
entree = None
while entree is None:
    try:
        entree = os.open(vers, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno not in (errno.ENXIO, errno.ENOENT) or not vivant() or time.monotonic() > limite:
            echec(f'the pipe to Audacity did not open ({e})')
        time.sleep(0.2)
os.set_blocking(entree, True)
sortie = os.open(depuis, os.O_RDONLY | os.O_NONBLOCK)

def commande(texte, delai=30):
    """Sends one command, returns its answer (the lines before 'BatchCommand finished')."""
    os.write(entree, (texte + '\n').encode())
    recu, fin = b'', time.monotonic() + delai
    while b'BatchCommand finished: ' not in recu or not recu.endswith(b'\n\n'):
        reste = fin - time.monotonic()
        if reste <= 0 or not vivant():
            echec(f'no answer to "{texte}" within {delai} s: {recu.decode(errors="replace")!r}')
        pret, _, _ = select.select([sortie], [], [], min(reste, 0.5))
        if pret:
            try:
                morceau = os.read(sortie, 65536)
            except BlockingIOError:
                continue
            recu += morceau
            if not morceau:
                time.sleep(0.1)
    corps, _, etat = recu.decode(errors='replace').rpartition('BatchCommand finished: ')
    if not etat.startswith('OK'):
        echec(f'"{texte}" answered {etat.strip()!r}: {corps.strip()}')
    return corps

if '"Velourin"' not in commande('GetInfo: Type=Commands Format=Brief'):
    echec('Velourin is not among the effects Audacity offers')
voix, export = os.path.join(temp, 'voix-stereo.wav'), os.path.join(temp, 'export.wav')
commande(f'Import2: Filename="{voix}"', 60)
commande('SelectAll:')
commande('Velourin:', 60)
commande(f'Export2: Filename="{export}" NumChannels=2', 60)
print('second start: imported, cleaned with Velourin, exported')
PY

arreter
if [ "$statut" -ne 0 ]; then
  journal_montre
  exit 1
fi

PYTHONPATH="$racine/scripts" "$python" - "$temp/export.wav" "$temp/reference.wav" "$temp/voix-stereo.wav" <<'PY'
import struct, sys, numpy as np

from wavflottant import lire

export, reference, entree = (lire(c) for c in sys.argv[1:4])
rms = lambda v: np.sqrt(np.mean(v * v)) + 1e-30
e, r = export[:, 0], reference[:, 0]
n = max(len(e), len(r))
taille = 1 << int(np.ceil(np.log2(2 * n)))
correlation = np.fft.irfft(np.fft.rfft(e, taille) * np.conj(np.fft.rfft(r, taille)), taille)
decalages = np.r_[0:4097, -4096:0]
retard = int(decalages[np.argmax(correlation[decalages])])
m = min(len(e), len(r))
coefficient = float(np.corrcoef(e[:m], r[:m])[0, 1])
ecart = 20 * np.log10(rms(r[:m]) / rms(e[:m] - r[:m]))
print(f'Audacity export: {len(export)} frames, {export.shape[1]} channel(s) (input {len(entree)}, command line {len(reference)}); '
      f'best lag {retard}; correlation {coefficient:.6f}; signal to difference {ecart:.1f} dB')
# The same render as the file's: the frames placed where the command line
# places them (at the range's start), whatever the block size.
ok = len(export) == len(entree) == len(reference) and retard == 0 and coefficient > 0.999 and ecart > 90
if not ok:
    sys.exit('essai-audacity: the export is not the command line\'s output, aligned and as long')
PY
echo "essai-audacity: Velourin listed enabled at Audacity's first start, applied through scripting, exported aligned and as long as its input"
