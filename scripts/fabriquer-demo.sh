#!/usr/bin/env bash
# Builds demo/voix-bruitee.wav: a French voice buried in room noise and mains hum.
# Mono, 48 kHz, 16-bit. The first 1.5 s hold the noise alone (for "learn noise").
# Fully deterministic: same tools, same output bytes.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sortie="$racine/demo/voix-bruitee.wav"

phrases=(
  "Bonjour, ceci est un essai de nettoyage de la voix."
  "Le bruit de fond et le ronflement du secteur doivent disparaître."
  "La voix, elle, doit rester intacte."
)

for outil in espeak-ng sox python3; do
  command -v "$outil" >/dev/null || { echo "missing tool: $outil (see scripts/installer-dependances.sh)" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Speak each sentence separately so the pauses between them are ours, then
# resample to 48 kHz as raw 32-bit float (no dither involved).
fichiers=()
for i in "${!phrases[@]}"; do
  espeak-ng -v fr -s 195 -b 1 -w "$tmp/phrase$i.wav" "${phrases[$i]}"
  sox -R "$tmp/phrase$i.wav" -t raw -e floating-point -b 32 -c 1 "$tmp/phrase$i.f32" rate -v 48000
  fichiers+=("$tmp/phrase$i.f32")
done

mkdir -p "$(dirname "$sortie")"

python3 - "$sortie" "${fichiers[@]}" <<'PY'
import array, math, random, sys, wave

RATE = 48000
VOICE_START = 1.70      # s; 0..1.5 s must stay voice-free
PAUSE = 0.55            # s between sentences
TAIL = 0.50             # s of noise after the last sentence
VOICE_PEAK_DB = -6.0    # peak of the voice alone
NOISE_RMS_DB = -45.0    # broadband room noise
HUM = [(50, -35.0), (100, -41.0), (150, -47.0), (200, -53.0)]  # Hz, dBFS RMS
SEED = 1234

def db(x):
    return 10.0 ** (x / 20.0)

def load_trimmed(path):
    a = array.array('f')
    with open(path, 'rb') as f:
        a.frombytes(f.read())
    if sys.byteorder != 'little':
        a.byteswap()
    x = list(a)
    peak = max(abs(v) for v in x)
    thr = peak * 0.01                      # -40 dB relative to the sentence peak
    first = next(i for i, v in enumerate(x) if abs(v) > thr)
    last = len(x) - 1 - next(i for i, v in enumerate(reversed(x)) if abs(v) > thr)
    pad = int(0.01 * RATE)
    return x[max(0, first - pad):min(len(x), last + pad + 1)]

out_path = sys.argv[1]
sentences = [load_trimmed(p) for p in sys.argv[2:]]

# Lay the sentences out on the timeline.
starts = []
t = int(VOICE_START * RATE)
for s in sentences:
    starts.append(t)
    t += len(s) + int(PAUSE * RATE)
total = starts[-1] + len(sentences[-1]) + int(TAIL * RATE)

voice = [0.0] * total
for st, s in zip(starts, sentences):
    voice[st:st + len(s)] = s
gain = db(VOICE_PEAK_DB) / max(abs(v) for v in voice)
voice = [v * gain for v in voice]

# Slightly pink noise: white through a 3-pole pink approximation, then a gentle
# one-pole low-pass (~8 kHz), scaled to the exact target RMS.
rng = random.Random(SEED)
b0 = b1 = b2 = lp = 0.0
k = 1.0 - math.exp(-2.0 * math.pi * 8000.0 / RATE)
noise = [0.0] * total
for i in range(total):
    w = rng.gauss(0.0, 1.0)
    b0 = 0.99765 * b0 + w * 0.0990460
    b1 = 0.96300 * b1 + w * 0.2965164
    b2 = 0.57000 * b2 + w * 1.0526913
    p = b0 + b1 + b2 + w * 0.1848
    lp += k * (p - lp)
    noise[i] = lp
mean = sum(noise) / total
noise = [v - mean for v in noise]
rms = math.sqrt(sum(v * v for v in noise) / total)
noise = [v * db(NOISE_RMS_DB) / rms for v in noise]

# Mains hum: sines given by their RMS level (amplitude = RMS * sqrt 2).
hum = [(2.0 * math.pi * f / RATE, db(l) * math.sqrt(2.0)) for f, l in HUM]

pcm = array.array('h', bytes(2 * total))
for i in range(total):
    h = sum(a * math.sin(w * i) for w, a in hum)
    v = (voice[i] + noise[i] + h) * 32767.0
    pcm[i] = max(-32768, min(32767, int(round(v))))
if sys.byteorder != 'little':
    pcm.byteswap()

with wave.open(out_path, 'wb') as f:
    f.setnchannels(1)
    f.setsampwidth(2)
    f.setframerate(RATE)
    f.writeframes(pcm.tobytes())

print("written %s: %.3f s" % (out_path, total / RATE))
for n, (st, s) in enumerate(zip(starts, sentences), 1):
    print("  sentence %d: %.3f - %.3f s" % (n, st / RATE, (st + len(s)) / RATE))
PY
