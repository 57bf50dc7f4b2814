#!/usr/bin/env bash
# Runs two builds of the command line on the same inputs and settings and
# checks that they answer the same, byte for byte: the audio written, the
# saved state, what is printed on each stream and the exit status.
#   scripts/comparer-sorties.sh OLD_VELOURIN NEW_VELOURIN
# Inputs: the demo recording (48 kHz mono), the same at 44.1 kHz in stereo
# and at 96 kHz, and a generated file (stereo noise, a 50 Hz hum and a tone).
# Needs sox (scripts/installer-dependances.sh installs it).
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage : $0 ANCIEN_VELOURIN NOUVEAU_VELOURIN" >&2
    exit 2
fi
ancien="$(realpath "$1")"
nouveau="$(realpath "$2")"
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

travail="$(mktemp -d)"
trap 'rm -rf "$travail"' EXIT
mkdir -p "$travail/entrees" "$travail/ancien" "$travail/nouveau"

demo="$racine/demo/voix-bruitee.wav"
cp "$demo" "$travail/entrees/demo-48k-mono.wav"
sox -D "$demo" -c 2 -r 44100 "$travail/entrees/demo-44k-stereo.wav"
sox -D "$demo" -r 96000 "$travail/entrees/demo-96k-mono.wav"
# -R: the same noise at every run.
sox -R -D -n -r 44100 -c 2 -b 24 "$travail/entrees/genere-44k-stereo.wav" \
    synth 7 pinknoise vol 0.05 synth 7 sine mix 50 vol 0.2 synth 7 sine mix 440 vol 0.5 tremolo 3 80

reglages=(
    ""
    "--auto"
    "--hum 50 --harmonics 12"
    "--reduction 30 --sensitivity 8 --smoothing 10"
    "--listen on"
    "--mix 40 --output -6"
    "--adaptive off"
    "--tracking steady"
    "--tracking steady --causal"
    "--cold-start"
    "--block 1"
    "--block 4096"
    "--learn 0:1.5 --adaptive off --save-state etat.xml"
    "--bits 16 --hum 60"
    "--bypass"
    "--keep-latency"
    "--reduction 50"
)
# Without audio out: the reports and the refusals.
rapports=(
    "--info"
    "--analyse"
    "--analyse --json"
    "--tracking steady --analyse --json"
)

lancer ()  # DESTINATION BINAIRE ARGUMENTS... : runs in one same folder (the messages name it), keeps streams, status and files
{
    local destination="$1" binaire="$2"
    shift 2
    rm -rf "$travail/ici" "$destination"
    mkdir -p "$travail/ici"
    (cd "$travail/ici" && "$binaire" "$@" >sortie.txt 2>erreurs.txt; echo $? >statut.txt)
    mv "$travail/ici" "$destination"
}

comparer ()  # NAME ARGUMENTS... : both binaries, then every file they left
{
    local nom="$1"
    shift
    lancer "$travail/ancien/$nom" "$ancien" "$@"
    lancer "$travail/nouveau/$nom" "$nouveau" "$@"
    local relatif ok=1
    for relatif in $( (ls "$travail/ancien/$nom"; ls "$travail/nouveau/$nom") | sort -u); do
        if ! cmp -s "$travail/ancien/$nom/$relatif" "$travail/nouveau/$nom/$relatif"; then
            echo "DIFFÉRENT : $nom ($*) : $relatif"
            ok=0
        fi
    done
    if [ "$ok" = 1 ]; then
        echo "identique : $nom ($*) : $(cd "$travail/ancien/$nom" && ls | tr '\n' ' ')"
    else
        echec=1
    fi
}

echec=0
n=0
for entree in "$travail/entrees"/*.wav; do
    for r in "${reglages[@]}"; do
        n=$((n + 1))
        # shellcheck disable=SC2086
        comparer "cas$n" $r "$entree" sortie.wav
    done
    for r in "${rapports[@]}"; do
        n=$((n + 1))
        # shellcheck disable=SC2086
        comparer "cas$n" $r "$entree"
    done
done
# Inputs the reader refuses or reads only in part: their messages.
mkdir -p "$travail/refus"
sox -D -n -r 48000 -c 3 "$travail/refus/trois-canaux.wav" synth 1 sine 440
sox -D "$demo" -e u-law "$travail/refus/ulaw.wav"
sox -D -n -r 4000 "$travail/refus/4k.wav" synth 1 sine 100
head -c 100000 "$demo" >"$travail/refus/tronque.wav"
echo "pas du son" >"$travail/refus/texte.wav"
for entree in "$travail/refus"/*.wav; do
    n=$((n + 1)); comparer "cas$n" "$entree" sortie.wav
    n=$((n + 1)); comparer "cas$n" --info "$entree"
done
# Auto finding nothing to hear: its failure as the user reads it.
sox -D -n -r 48000 "$travail/refus/silence.wav" trim 0 3
for r in "--auto" "--auto --strict-auto"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    comparer "cas$n" $r "$travail/refus/silence.wav" sortie.wav
done
n=$((n + 1)); comparer "cas$n" --analyse "$travail/refus/silence.wav"
n=$((n + 1)); comparer "cas$n" --analyse --json --strict-auto "$travail/refus/silence.wav"
# Played at the audio's pace, as a live host (takes the file's length).
n=$((n + 1)); comparer "cas$n" --realtime "$travail/entrees/genere-44k-stereo.wav" sortie.wav
n=$((n + 1)); comparer "cas$n" --help
n=$((n + 1)); comparer "cas$n" --reduction abc "$travail/entrees/demo-48k-mono.wav" sortie.wav
n=$((n + 1)); comparer "cas$n" --hum 55 "$travail/entrees/demo-48k-mono.wav" sortie.wav
n=$((n + 1)); comparer "cas$n" /nulle/part.wav sortie.wav
n=$((n + 1)); comparer "cas$n" --state /nulle/part.xml "$travail/entrees/demo-48k-mono.wav" sortie.wav

if [ "$echec" = 0 ]; then
    echo "les $n cas sont identiques octet pour octet"
else
    echo "des sorties diffèrent" >&2
    exit 1
fi
