#!/usr/bin/env python3
"""Compares two folders of PNG screenshots pixel by pixel.
   scripts/comparer-captures.py BEFORE_DIR AFTER_DIR
Prints, for each image, identical or the box that holds every differing pixel."""
import os, struct, sys, zlib


def lire_png(chemin):
    with open(chemin, 'rb') as f:
        donnees = f.read()
    if donnees[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(chemin + ': not a PNG')
    pos, idat, largeur, hauteur, canaux = 8, b'', 0, 0, 0
    while pos < len(donnees):
        longueur, genre = struct.unpack('>I4s', donnees[pos:pos + 8])
        corps = donnees[pos + 8:pos + 8 + longueur]
        if genre == b'IHDR':
            largeur, hauteur, profondeur, couleur, _, _, entrelace = struct.unpack('>IIBBBBB', corps)
            if profondeur != 8 or entrelace != 0 or couleur not in (2, 6):
                raise ValueError(chemin + ': only 8-bit RGB or RGBA, not interlaced')
            canaux = 3 if couleur == 2 else 4
        elif genre == b'IDAT':
            idat += corps
        pos += 12 + longueur
    brut = zlib.decompress(idat)
    pas = largeur * canaux
    lignes, precedente, i = [], bytearray(pas), 0
    for _ in range(hauteur):
        filtre, ligne = brut[i], bytearray(brut[i + 1:i + 1 + pas])
        i += 1 + pas
        for x in range(pas):
            a = ligne[x - canaux] if x >= canaux else 0
            b = precedente[x]
            c = precedente[x - canaux] if x >= canaux else 0
            if filtre == 1:
                ligne[x] = (ligne[x] + a) & 255
            elif filtre == 2:
                ligne[x] = (ligne[x] + b) & 255
            elif filtre == 3:
                ligne[x] = (ligne[x] + (a + b) // 2) & 255
            elif filtre == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                ligne[x] = (ligne[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        lignes.append(bytes(ligne))
        precedente = ligne
    return largeur, hauteur, canaux, lignes


def comparer(avant, apres):
    la, ha, ca, a = lire_png(avant)
    lb, hb, cb, b = lire_png(apres)
    if (la, ha, ca) != (lb, hb, cb):
        return 'sizes differ: %dx%d against %dx%d' % (la, ha, lb, hb)
    boite, nombre = None, 0
    for y in range(ha):
        if a[y] == b[y]:
            continue
        for x in range(la):
            if a[y][x * ca:(x + 1) * ca] != b[y][x * ca:(x + 1) * ca]:
                nombre += 1
                boite = (x, y, x, y) if boite is None else (min(boite[0], x), min(boite[1], y), max(boite[2], x), max(boite[3], y))
    if nombre == 0:
        return 'identical'
    return '%d pixels differ, within x %d..%d, y %d..%d' % (nombre, boite[0], boite[2], boite[1], boite[3])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    avant, apres = sys.argv[1], sys.argv[2]
    for nom in sorted(os.listdir(avant)):
        if nom.endswith('.png'):
            print('%s: %s' % (nom, comparer(os.path.join(avant, nom), os.path.join(apres, nom))))


if __name__ == '__main__':
    main()
