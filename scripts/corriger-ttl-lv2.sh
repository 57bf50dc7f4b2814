#!/usr/bin/env bash
# Corrects the LV2 description JUCE 7.0.5 writes into the bundle after the
# build (juce_lv2_helper writes manifest.ttl, dsp.ttl and ui.ttl):
#   - each parameter's rdfs:range follows its kind in the parameter table
#     (engine/TableParametres.h): atom:Int for Hum and Harmonics,
#     atom:Bool for the switches, so that hosts offer steps and toggles
#     rather than sliders; their bounds, default and points are then integer
#     literals, the others' float literals (the helper writes whole values
#     as integers);
#   - a choice's scale points are written as normalised values (0, 0.5, 1)
#     while the host talks to the plug-in in plain values (0, 1, 2): each
#     point becomes the plain value of its index, so that the host shows the
#     label the plug-in gives that value;
#   - lv2:portProperty belongs to ports, not to lv2:Parameter entries: removed there;
#   - the plug-in gets a class (lv2:SpectralPlugin) beside lv2:Plugin, and
#     stays a doap:Project for its doap:maintainer and doap:release;
#     a licence; and lv2:minorVersion/lv2:microVersion from the project's
#     version A.B.C as 2(100A + B) and 2C: even and above zero, which LV2
#     reserves for stable releases (the helper writes B and C, 0 and 0 for 1.0.0);
#   - foaf:mbox is written as a bare <address> (or <> without an address),
#     which resolves to a file in the bundle: made a mailto: or removed;
#   - every file is left readable by all (the temporary files are private).
# Running it again on a corrected bundle changes nothing.
#   scripts/corriger-ttl-lv2.sh BUNDLE_DIR VERSION
set -euo pipefail

bundle="${1:?usage: corriger-ttl-lv2.sh BUNDLE_DIR VERSION}"
version="${2:?usage: corriger-ttl-lv2.sh BUNDLE_DIR VERSION}"
dsp="$bundle/dsp.ttl"
[ -f "$dsp" ] || { echo "corriger-ttl-lv2: $dsp missing" >&2; exit 1; }
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || { echo "corriger-ttl-lv2: version A.B.C expected, not $version" >&2; exit 1; }
mineure=$(( 2 * (100 * BASH_REMATCH[1] + BASH_REMATCH[2]) ))
micro=$(( 2 * BASH_REMATCH[3] ))

# Each parameter's kind, from the table's rows: { "id", "Name", GenreParametre::kind, ...
table="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/engine/TableParametres.h"
genres="$(sed -n 's/^ *{ *"\([a-z]*\)", *"[^"]*", *GenreParametre::\([a-z]*\),.*/\1=\2/p' "$table" | tr '\n' ' ')"
[ -n "$genres" ] || { echo "corriger-ttl-lv2: no parameter found in $table" >&2; exit 1; }

temporaire="$(mktemp "$dsp.XXXXXX")"
trap 'rm -f "$temporaire"' EXIT

awk -v genres="$genres" -v mineure="$mineure" -v micro="$micro" '
BEGIN {
    n = split (genres, paires, " ")
    for (i = 1; i <= n; ++i)
    {
        split (paires[i], p, "=")
        genre[p[1]] = p[2]
    }
}

function flottant (x,    t)
{
    x += 0
    if (x == int (x))
        return sprintf ("%.1f", x)
    t = sprintf ("%.9g", x)
    if (t !~ /[.eE]/)
        t = t ".0"
    return t
}

# A parameter of whole values (a choice, an integer, a switch).
function entier (id) { return genre[id] == "choix" || genre[id] == "entier" || genre[id] == "interrupteur" }

function litteral (x, enEntier) { return enEntier ? sprintf ("%d", x + 0) : flottant(x) }

# The literal after a range predicate becomes a float literal, or an
# integer one for a parameter of whole values.
function corrigerBornes (ligne, enEntier,    debut, reste, nombre)
{
    if (match (ligne, /lv2:(default|minimum|maximum)[ \t]+-?[0-9.eE+-]+/))
    {
        debut = substr (ligne, 1, RSTART - 1)
        reste = substr (ligne, RSTART, RLENGTH)
        nombre = reste
        sub (/^lv2:(default|minimum|maximum)[ \t]+/, "", nombre)
        sub (/[ \t]*-?[0-9.eE+-]+$/, "", reste)
        ligne = debut reste " " litteral(nombre, enEntier) substr (ligne, RSTART + RLENGTH)
    }
    # The helper leaves a tab before the separator after lv2:maximum.
    sub (/[ \t]+;$/, " ;", ligne)
    return ligne
}

function viderBloc (    i, n, k, ligne, v, enEntier, type)
{
    enEntier = entier(idBloc)
    type = genre[idBloc] == "interrupteur" ? "atom:Bool" : enEntier ? "atom:Int" : "atom:Float"
    n = 0
    for (i = 1; i <= nb; ++i)
        if (bloc[i] ~ /^\t\trdf:value /)
            ++n
    k = 0
    for (i = 1; i <= nb; ++i)
    {
        ligne = bloc[i]
        if (ligne ~ /^\tlv2:portProperty /)
            continue
        if (ligne ~ /^\t\trdf:value /)
        {
            v = (n > 1) ? minimum + k * (maximum - minimum) / (n - 1) : minimum
            ++k
            ligne = "\t\trdf:value " litteral(v, enEntier) " ;"
        }
        if (ligne ~ /^\trdfs:range atom:/)
            ligne = "\trdfs:range " type " ;"
        print corrigerBornes(ligne, enEntier)
    }
    nb = 0
    parametre = 0
}

/^[^\t]/ && nb > 0 { viderBloc() }

/^plug:/ { parametre = 1; nb = 0; minimum = 0; maximum = 1; idBloc = substr ($1, 6) }

parametre {
    bloc[++nb] = $0
    if ($0 ~ /^\tlv2:minimum /) { v = $0; sub (/^\tlv2:minimum[ \t]+/, "", v); sub (/[ \t;.]*$/, "", v); minimum = v + 0 }
    if ($0 ~ /^\tlv2:maximum /) { v = $0; sub (/^\tlv2:maximum[ \t]+/, "", v); sub (/[ \t;.]*$/, "", v); maximum = v + 0 }
    next
}

/foaf:mbox/ {
    if ($0 ~ /<mailto:[^>]+@[^>]+>/)
        print
    else if (match ($0, /<[^>]+@[^>]+>/))
        print substr ($0, 1, RSTART) "mailto:" substr ($0, RSTART + 1)
    next
}

# A class hosts file the plug-in under; doap:Project for the doap properties.
/^\ta lv2:Plugin( , doap:Project)? ;$/ { print "\ta lv2:Plugin , lv2:SpectralPlugin , doap:Project ;"; next }

/^\tdoap:license / { next }
/^\tdoap:description / { print; print "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;"; next }

/^\tlv2:minorVersion / { print "\tlv2:minorVersion " mineure " ;"; next }
/^\tlv2:microVersion / { print "\tlv2:microVersion " micro " ;"; next }

{ print corrigerBornes($0, 0) }

END { if (nb > 0) viderBloc() }
' "$dsp" > "$temporaire"

mv "$temporaire" "$dsp"
chmod 644 "$dsp"

# The UI: ui:noUserResize is a feature, not extension data; opts:interface
# is extension data, not a feature.
ui="$bundle/ui.ttl"
if [ -f "$ui" ]; then
  awk '
  function vider (    i, n, ligne)
  {
      n = 0
      for (i = 1; i <= nb; ++i)
          if (elements[i] != "") ++n
      if (n == 0) { nb = 0; return }
      print predicat
      for (i = 1; i <= nb; ++i)
          if (elements[i] != "") { --n; print "\t\t" elements[i] (n > 0 ? " ," : " ;") }
      nb = 0
  }
  /^\tlv2:(extensionData|optionalFeature|requiredFeature)$/ { vider(); predicat = $0; dansListe = 1; next }
  dansListe && /^\t\t/ {
      e = $0; sub (/^\t\t/, "", e); sub (/[ \t]*[,;]$/, "", e)
      if (predicat ~ /extensionData/ && e == "ui:noUserResize") { deplace = 1; next }
      if (predicat ~ /optionalFeature/ && e == "opts:interface") next
      elements[++nb] = e
      if (predicat ~ /optionalFeature/ && deplace) { elements[++nb] = "ui:noUserResize"; deplace = 0 }
      next
  }
  dansListe { vider(); dansListe = 0 }
  { print }
  END { vider() }
  ' "$ui" > "$temporaire"
  mv "$temporaire" "$ui"
  chmod 644 "$ui"
fi

# The preset stores the program under JUCE's own key: give it a definition.
manifeste="$bundle/manifest.ttl"
if [ -f "$manifeste" ] && grep -q ':Program>' "$manifeste" && ! grep -q 'rdf-syntax-ns#Property' "$manifeste"; then
  uri="$(grep -o '<[^>]*:Program>' "$manifeste" | head -1)"
  printf '%s\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label "Program" .\n\n' "$uri" >> "$manifeste"
fi
trap - EXIT
