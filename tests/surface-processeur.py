#!/usr/bin/env python3
"""The processor promises its callers a few calls, no data: DebruiteurProcessor
declares no public data member, only the window's calls (Raccords, written in
processor/) and the tests' white-box fixture are its friends, and no file of
cli/ or editor/ reaches one of its data members by name.
    tests/surface-processeur.py ROOT"""

import pathlib
import re
import sys

racine = pathlib.Path(sys.argv[1])
entete = racine / "processor" / "DebruiteurProcessor.h"
amis_permis = {"class Raccords", "struct InspectionProcesseur"}
fautes = []


def sans_commentaires_ni_textes(texte):
    motif = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', re.S)
    return motif.sub(lambda m: '""' if m.group(0).startswith('"') else " ", texte)


def corps_de_classe(texte, nom):
    debut = re.search(r"\bclass\s+" + nom + r"\b[^;{]*\{", texte)
    if not debut:
        sys.exit(f"{entete}: class {nom} not found")
    profondeur, i = 1, debut.end()
    while profondeur:
        profondeur += {"{": 1, "}": -1}.get(texte[i], 0)
        i += 1
    return texte[debut.end() : i - 1]


def declarations(corps):
    """The class's member declarations at its own level, with their access;
    nested bodies (functions, types, brace initialisers) reduced to {}."""
    plat, profondeur = [], 0
    for c in corps:
        if c == "{":
            profondeur += 1
            if profondeur == 1:
                plat.append("{")
        elif c == "}":
            profondeur -= 1
            if profondeur == 0:
                plat.append("}")
        elif profondeur == 0:
            plat.append(c)
    plat = "".join(plat)
    # A function body ends its declaration without a semicolon.
    plat = re.sub(r"(\)[\w\s&]*(?:->[^{;]*)?)\{\}", r"\1;", plat)
    acces = "private"
    for morceau in plat.split(";"):
        while True:
            m = re.match(r"\s*(public|protected|private)\s*:", morceau)
            if not m:
                break
            acces, morceau = m.group(1), morceau[m.end() :]
        morceau = " ".join(morceau.split())
        if morceau:
            yield acces, morceau


def sans_gabarits(texte):
    while True:
        simplifie = re.sub(r"<[^<>]*>", "", texte)
        if simplifie == texte:
            return texte
        texte = simplifie


def est_donnee(declaration):
    if re.match(r"(friend|using|typedef|template|enum|class|struct|union|JUCE_)\b", declaration):
        return False
    if re.match(r"static\s+(inline\s+)?(constexpr|const)\b", declaration):
        return False  # class constants
    d = sans_gabarits(declaration)
    avant_egal = d.split("=")[0]
    return not re.search(r"(\boperator\b[^(]*|[\w~]+)\s*\(", avant_egal)


def noms_de_donnees(declaration):
    """The names a data member declaration declares (`double a = 0, b = 0`: both)."""
    d = re.sub(r"\{\}", "", sans_gabarits(declaration))
    for declarateur in d.split(","):
        noms = re.findall(r"\w+", declarateur.split("=")[0])
        if noms:
            yield noms[-1]


corps = corps_de_classe(sans_commentaires_ni_textes(entete.read_text()), "DebruiteurProcessor")
membres = set()
for acces, d in declarations(corps):
    if d.startswith("friend"):
        ami = re.sub(r"^friend\s+", "", d)
        if ami not in amis_permis:
            fautes.append(f"DebruiteurProcessor: friend {ami} (only {', '.join(sorted(amis_permis))})")
    elif est_donnee(d):
        for nom in noms_de_donnees(d):
            membres.add(nom)
            if acces != "private":
                fautes.append(f"DebruiteurProcessor: {acces} data member {nom} ({d})")

if len(membres) < 8:
    fautes.append(f"DebruiteurProcessor: only {len(membres)} data members found; is this reader still right?")

# Raccords reads the processor's members as a friend: its calls are written
# on the processor's side only.
for f in sorted(racine.glob("*/**/*.[ch]*")):
    dossier = f.parts[len(racine.parts)]
    if f.suffix not in (".h", ".cpp") or dossier in ("processor", "tests") or dossier.startswith("build"):
        continue
    if re.search(r"\bRaccords::\w+\s*\([^;]*\)[^;]*\{", sans_commentaires_ni_textes(f.read_text(errors="replace"))):
        fautes.append(f"{f.relative_to(racine)}: defines a Raccords call outside processor/")

# No member named from cli/ or editor/, whatever the object's name; cli's
# options have their own `parametres` (the values given), read as o.parametres.
acces_membre = re.compile(r"(\w+)?\s*(?:\.|->)\s*(" + "|".join(sorted(membres)) + r")\b(?!\s*\()")
autres = {("o", "parametres")}
for dossier in ("cli", "editor"):
    for f in sorted((racine / dossier).rglob("*")):
        if f.suffix not in (".h", ".cpp"):
            continue
        brut = f.read_text(errors="replace")
        texte = sans_commentaires_ni_textes(brut)
        for numero, ligne in enumerate(texte.splitlines(), 1):
            for m in acces_membre.finditer(ligne):
                if (m.group(1), m.group(2)) not in autres:
                    fautes.append(f"{f.relative_to(racine)}:{numero}: names the processor's member {m.group(2)}")
        if "InspectionProcesseur" in texte or "tests/ProcesseurEssai.h" in brut:
            fautes.append(f"{f.relative_to(racine)}: uses the tests' white-box fixture")

for faute in fautes:
    print(faute, file=sys.stderr)
sys.exit(1 if fautes else 0)
