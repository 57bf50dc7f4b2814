"""The 32-bit float WAV files the host tests compare, read as frames x channels."""
import struct
import sys

import numpy as np


def lire(chemin):
    """A 32-bit float WAV (RIFF, any chunks), as frames x channels of float64."""
    d = open(chemin, 'rb').read()
    i, canaux, codage, bits, donnees = 12, 2, None, None, None
    while i + 8 <= len(d):
        nom, taille = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
        if nom == b'fmt ':
            codage, canaux = struct.unpack('<HH', d[i + 8:i + 12])
            bits = struct.unpack('<H', d[i + 22:i + 24])[0]
        if nom == b'data':
            donnees = d[i + 8:i + 8 + taille]
        i += 8 + taille + (taille & 1)
    if codage not in (3, 0xFFFE) or bits != 32 or donnees is None:
        sys.exit(f'{chemin}: not a 32-bit float WAV (format {codage}, {bits} bits)')
    donnees = donnees[:len(donnees) // (4 * canaux) * 4 * canaux]
    return np.frombuffer(donnees, '<f4').astype(np.float64).reshape(-1, canaux)
