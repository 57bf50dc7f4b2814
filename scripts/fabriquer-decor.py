#!/usr/bin/python3
"""Writes resources/decor.jpg, the window's backdrop: 1960 x 1248 pixels (twice
the window), a dark green field lighter towards the centre right, a spray of
small pale green dots dense at the left edge and thinning out to the right,
and three thin light-green curves that run as one straight line on the left
half and open into smooth waves on the right. Deterministic (fixed seed, fixed
JPEG settings).

    scripts/fabriquer-decor.py [output.jpg]     (Debian's python3-pil and python3-numpy)
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

L, H = 1960, 1248
SUR = 2  # drawn at twice the size, then reduced: smooth edges without an anti-aliasing library

racine = Path(__file__).resolve().parent.parent
sortie = Path(sys.argv[1]) if len(sys.argv) > 1 else racine / "resources" / "decor.jpg"
hasard = np.random.Generator(np.random.PCG64(20260916))

# The field: dark green, lifted around a centre right of the middle.
yy, xx = np.mgrid[0:H, 0:L].astype(np.float64)
d = np.sqrt(((xx - 0.64 * L) / (0.62 * L)) ** 2 + ((yy - 0.46 * H) / (0.75 * H)) ** 2)
lumiere = np.clip(1.0 - d, 0.0, 1.0) ** 1.6
sombre = np.array([7.0, 16.0, 10.0])
clair = np.array([30.0, 56.0, 34.0])
champ = sombre + lumiere[..., None] * (clair - sombre)
# A trace of grain so that the gradient does not band once compressed.
champ += hasard.normal(0.0, 0.9, size=champ.shape)
fond = Image.fromarray(np.clip(champ, 0, 255).astype(np.uint8), "RGB").resize((L * SUR, H * SUR), Image.BICUBIC)
fond = fond.convert("RGBA")

# The spray: x drawn from an exponential so the dots crowd the left edge.
points = Image.new("RGBA", fond.size, (0, 0, 0, 0))
dessin = ImageDraw.Draw(points)
n = 9000
x = hasard.exponential(0.16, n) * L
y = hasard.uniform(-0.02, 1.02, n) * H
r = hasard.uniform(0.5, 1.7, n) * (1.0 + 0.4 * np.exp(-x / (0.05 * L)))
a = hasard.uniform(0.15, 0.6, n) * np.exp(-x / (0.55 * L))
for xi, yi, ri, ai in zip(x, y, r, a):
    if xi > L + 5:
        continue
    c = (198, 232, 184, int(round(255 * ai)))
    s = SUR
    dessin.ellipse([(xi - ri) * s, (yi - ri) * s, (xi + ri) * s, (yi + ri) * s], fill=c)
fond = Image.alpha_composite(fond, points)

# The three curves: one line at y0 until the middle, then waves of growing amplitude.
def courbe(k, pas=2.0):
    xs = np.arange(-10.0, L + 10.0, pas)
    t = np.clip((xs - 0.46 * L) / (0.54 * L), 0.0, 1.0)
    ouverture = t * t * (3 - 2 * t)  # smoothstep: the split starts without a kink
    y0 = 0.965 * H
    amplitude = (14.0 + 12.0 * k) * ouverture
    phase = (0.0, 2.1, 4.0)[k]
    periode = (0.30, 0.23, 0.37)[k] * L
    ys = y0 + amplitude * np.sin(2 * np.pi * (xs - 0.46 * L) / periode + phase) - amplitude * np.sin(phase)
    return [(px * SUR, py * SUR) for px, py in zip(xs, ys)]

lueur = Image.new("RGBA", fond.size, (0, 0, 0, 0))
traits = Image.new("RGBA", fond.size, (0, 0, 0, 0))
dl, dt = ImageDraw.Draw(lueur), ImageDraw.Draw(traits)
for k in range(3):
    pts = courbe(k)
    dl.line(pts, fill=(166, 204, 143, 90), width=9 * SUR, joint="curve")
    dt.line(pts, fill=(206, 234, 190, 200), width=int(1.6 * SUR + 0.5), joint="curve")
fond = Image.alpha_composite(fond, lueur.filter(ImageFilter.GaussianBlur(6 * SUR)))
fond = Image.alpha_composite(fond, traits)

image = fond.convert("RGB").resize((L, H), Image.LANCZOS)
sortie.parent.mkdir(parents=True, exist_ok=True)
image.save(sortie, "JPEG", quality=86, optimize=False, progressive=False, subsampling="4:2:0")
print(f"{sortie}: {sortie.stat().st_size} bytes")
