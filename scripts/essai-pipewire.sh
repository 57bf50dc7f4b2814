#!/usr/bin/env bash
# The LV2 plug-in in PipeWire's filter-chain, headless, as users get a
# cleaned microphone: a private PipeWire (its own runtime folder, home and
# D-Bus session, no sound device, the user's session untouched) loads
# Velourin by its URI from the build's bundle in two filter-chains:
#   - a sink and a source around Velourin with a few controls set: the demo
#     voice played into the sink and recorded from the source must be what
#     the command line renders with the same controls (correlation at least
#     0.999 once aligned: PipeWire publishes no plug-in latency, so the lag
#     is found); then controls changed live with pw-cli, on the running node,
#     must reach the next playback;
#   - the shipped packaging/velourin-micro.conf, unchanged: its source
#     "Voix nettoyée (Velourin)" must appear, its capture side linked to the
#     default microphone (a null source standing in for one), and record.
# The daemon must be alive at the end. Every step has a timeout.
#   scripts/essai-pipewire.sh [BUILD_DIR]
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construit="$(realpath "${1:-$racine/build}")"
artefacts="$construit/Velourin_artefacts/Release"
for outil in pipewire wireplumber dbus-daemon pw-cli pw-play pw-record pw-link sox; do
  command -v "$outil" >/dev/null || { echo "essai-pipewire: $outil missing (scripts/installer-dependances.sh)" >&2; exit 1; }
done
[ -d "$artefacts/LV2/Velourin.lv2" ] && [ -x "$construit/velourin" ] \
  || { echo "essai-pipewire: build the LV2 plug-in and the command line first ($construit)" >&2; exit 1; }
# An interpreter with numpy (the system's, should another python3 come first in PATH).
python=python3
"$python" -c 'import numpy' 2>/dev/null || python=/usr/bin/python3

temp="$(mktemp -d)"
pids=()
arreter() {
  local pid
  # Stopped in reverse order of their start, each by its own PID.
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
    pid="${pids[i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  [ -n "${ESSAI_PIPEWIRE_GARDER:-}" ] && echo "essai-pipewire: kept $temp" || rm -rf "$temp"
}
trap arreter EXIT
echec() {
  echo "essai-pipewire: $*" >&2
  for f in "$temp"/*.log; do [ -f "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

# A session of its own: nothing of the caller's (its PipeWire, its Pulse
# server, its display) is reached, and nothing of it outlives the test.
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR PULSE_SERVER PULSE_RUNTIME_PATH DISPLAY WAYLAND_DISPLAY
export HOME="$temp/maison" XDG_RUNTIME_DIR="$temp/execution"
export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_CONFIG_HOME/wireplumber/main.lua.d" \
         "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Only the build's bundle: never an installed Velourin.
export LV2_PATH="$artefacts/LV2"

# WirePlumber without its device monitors: the machine's sound cards,
# cameras and Bluetooth stay with the user's own session.
cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/90-enable-all.lua" <<'EOF'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
EOF
: >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/90-enable-all.lua"

# The controls away from their defaults, as filter-chain and the command line take them.
controles='"reduction" = 18.0 "sensibilite" = 6.5 "ronflement" = 1.0 "harmoniques" = 4.0 "mix" = 90.0'
options=(--reduction 18 --sensitivity 6.5 --hum 50 --harmonics 4 --mix 90)
# Changed live, then: Mix 0 and Output -6 dB give the input delayed, 6 dB down.
changes='"velourin:mix" 0.0 "velourin:sortie" -6.0'
optionsChangees=(--reduction 18 --sensitivity 6.5 --hum 50 --harmonics 4 --mix 0 --output -6)

cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/essai.conf" <<EOF
context.modules = [
    {   name = libpipewire-module-filter-chain
        args = {
            node.description = "Velourin (essai)"
            filter.graph = {
                nodes = [ { type = lv2 name = velourin plugin = "https://velourin.kestrom.audio/plugins/velourin"
                            control = { $controles } } ]
            }
            audio.channels = 2
            audio.position = [ FL FR ]
            capture.props = { node.name = "velourin_essai_entree" media.class = Audio/Sink }
            playback.props = { node.name = "velourin_essai_sortie" media.class = Audio/Source }
        }
    }
]
# The default microphone: a null source, ahead of every other source.
context.objects = [
    {   factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = "micro_essai"
            media.class = Audio/Source/Virtual
            audio.position = [ MONO ]
            priority.session = 3000
        }
    }
]
EOF
cp "$racine/packaging/velourin-micro.conf" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/"

# The voice: the demo as 32-bit float, the same on both channels; and an excerpt.
sox "$racine/demo/voix-bruitee.wav" -b 32 -e floating-point "$temp/voix-mono.wav"
sox -M "$temp/voix-mono.wav" "$temp/voix-mono.wav" "$temp/voix.wav"
sox "$temp/voix.wav" "$temp/extrait.wav" trim 2 3

# Waits up to SECONDS for a command to succeed.
attendre() {  # SECONDS COMMAND...
  local fin=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$fin" ] || return 1
    sleep 0.2
  done
}
vivant() { kill -0 "$1" 2>/dev/null; }

dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$temp/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
attendre 10 test -S "$XDG_RUNTIME_DIR/bus" || echec "the session bus did not start"

pipewire >"$temp/pipewire.log" 2>&1 &
pw=$!
pids+=("$pw")
attendre 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || echec "PipeWire did not start"
sleep 1
vivant "$pw" || echec "PipeWire stopped at its start"
wireplumber >"$temp/wireplumber.log" 2>&1 &
pids+=($!)

noeuds() { timeout 10 pw-cli ls Node; }
idNoeud() {  # NODE_NAME: the node's id
  noeuds | awk -v nom="node.name = \"$1\"" '/^\tid [0-9]+,/ { id = $2; sub (",", "", id) } index ($0, nom) { print id; exit }'
}
attendre 15 sh -c 'timeout 5 pw-link -l | grep -q "micro_essai:capture_MONO" && timeout 5 pw-link -l | grep -q "velourin_micro_entree:input_MONO"' \
  || echec "the microphone's filter-chain was not linked to the default source: $(timeout 5 pw-link -l)"
for nom in velourin_essai_entree velourin_essai_sortie velourin_micro_entree velourin_micro; do
  [ -n "$(idNoeud "$nom")" ] || echec "no node $nom"
done
noeuds | grep -q 'node.description = "Voix nettoyée (Velourin)"' || echec "no source named \"Voix nettoyée (Velourin)\""
timeout 10 pw-cli info "$(idNoeud velourin_micro)" | grep -q 'media.class = "Audio/Source"' || echec "velourin_micro is not an Audio/Source"
echo "essai-pipewire: velourin-micro.conf makes \"Voix nettoyée (Velourin)\", linked to the default microphone"

# Plays FILE into the test sink and records the test source into OUTPUT.
passer() {  # FILE OUTPUT
  timeout 60 pw-record --target velourin_essai_sortie --rate 48000 --channels 2 --format f32 "$2" >"$temp/pw-record.log" 2>&1 &
  local enregistreur=$!
  sleep 0.5
  timeout 60 pw-play --target velourin_essai_entree "$1" >"$temp/pw-play.log" 2>&1 \
    || { vivant "$pw" || echec "PipeWire died while playing through Velourin"; echec "pw-play failed"; }
  # The plug-in's delay, and some.
  sleep 0.5
  kill -INT "$enregistreur"
  wait "$enregistreur" || true
  [ -s "$2" ] || echec "nothing recorded"
  vivant "$pw" || echec "PipeWire died while playing through Velourin"
}

# Compares a recording with the command line's output: the lag found, then
# the correlation and the signal-to-difference ratio over the reference's
# length; the recording must also differ from OTHER (the controls made a difference).
comparer() {  # RECORDING REFERENCE OTHER LABEL
  PYTHONPATH="$racine/scripts" "$python" - "$@" <<'PY'
import struct, sys, numpy as np

from wavflottant import lire

enregistre, reference, autre = (lire(c) for c in sys.argv[1:4])
etiquette = sys.argv[4]
a, b = enregistre[:, 0], reference[:, 0]
taille = 1 << int(np.ceil(np.log2(len(a) + len(b))))
correlation = np.fft.irfft(np.fft.rfft(a, taille) * np.conj(np.fft.rfft(b, taille)), taille)
retard = int(np.argmax(correlation[:len(a)]))
n = len(reference)
if retard + n > len(enregistre):
    print(f"{etiquette}: recording too short ({len(enregistre)} frames, lag {retard}, {n} needed)")
    sys.exit(1)
aligne = enregistre[retard:retard + n]
rms = lambda v: np.sqrt(np.mean(v * v)) + 1e-30
rapport = lambda r, e: 20 * np.log10(rms(r) / rms(e - r))
rho = min(np.corrcoef(aligne[:, c], reference[:, c])[0, 1] for c in range(reference.shape[1]))
autreRapport = rapport(autre[:n], aligne)
print(f"{etiquette}: lag {retard} frames, correlation {rho:.6f}, signal to difference {rapport(reference, aligne):.1f} dB; "
      f"{autreRapport:.1f} dB with the other settings")
sys.exit(0 if rho >= 0.999 and autreRapport < 20 else 1)
PY
}

velourin() { timeout 60 "$construit/velourin" --tracking steady --causal --cold-start --keep-latency "$@" >/dev/null; }

echecs=0
# The demo through the controls of the configuration.
passer "$temp/voix.wav" "$temp/enregistre.wav"
velourin "${options[@]}" "$temp/voix.wav" "$temp/reference.wav"
velourin "$temp/voix.wav" "$temp/defauts.wav"
comparer "$temp/enregistre.wav" "$temp/reference.wav" "$temp/defauts.wav" "filter-chain, controls of the configuration" \
  || echecs=$((echecs + 1))

# Controls changed on the running node, then an excerpt played.
noeud="$(idNoeud velourin_essai_entree)"
timeout 10 pw-cli set-param "$noeud" Props "{ params = [ $changes ] }" >"$temp/pw-cli.log" 2>&1 || echec "pw-cli set-param failed"
timeout 10 pw-cli enum-params "$noeud" Props | grep -A1 '"velourin:sortie"' | grep -q 'Float -6\.0' \
  || echec "the node does not show the control changed live"
passer "$temp/extrait.wav" "$temp/enregistre-change.wav"
velourin "${optionsChangees[@]}" "$temp/extrait.wav" "$temp/reference-change.wav"
velourin "${options[@]}" "$temp/extrait.wav" "$temp/avant-change.wav"
comparer "$temp/enregistre-change.wav" "$temp/reference-change.wav" "$temp/avant-change.wav" "filter-chain, controls changed live" \
  || echecs=$((echecs + 1))

# The cleaned microphone records (silence: the null source gives nothing).
timeout 10 pw-record --target velourin_micro --rate 48000 --channels 1 --format f32 "$temp/micro.wav" >"$temp/pw-record.log" 2>&1 &
enregistreur=$!
sleep 1
kill -INT "$enregistreur"
wait "$enregistreur" || true
[ "$(soxi -s "$temp/micro.wav" 2>/dev/null || echo 0)" -gt 0 ] || echec "nothing recorded from \"Voix nettoyée (Velourin)\""

vivant "$pw" || echec "PipeWire died"
if [ "$echecs" -ne 0 ]; then
  echec "$echecs comparison(s) failed"
fi
echo "essai-pipewire: Velourin in filter-chain renders as the command line, live control changes included"
