#!/usr/bin/env bash
# Corrects the LV2 description JUCE 7.0.5 writes into the bundle after the
# build (juce_lv2_helper writes manifest.ttl, dsp.ttl and ui.ttl):
#   - the parameters are input control ports, not the patch properties the
#     helper writes (lv2:Parameter entries, patch:writable, patch:readable):
#     processor/EntreeLv2.cpp hands the ports to JUCE's wrapper. One port per
#     row of the parameter table (engine/TableParametres.h), after JUCE's
#     last port, in the table's order: its identifier as the symbol, its name,
#     default and bounds; Hum an integer enumeration with the plug-in's
#     labels, Harmonics an integer, the switches toggles, the others as many
#     steps as the table's step gives; dB and % as units of the plug-in's
#     own, each with the symbol it shows (lv2:symbol too: Audacity 3.2 shows
#     a unit's lv2:symbol, or the end of its URI, "db" and "pc" for the
#     LV2 units; a symbol cannot be "%", "pourcent" stands for it);
#   - JUCE's latency, free-wheeling and enabled ports in a group of their
#     own, "Réservé à l'hôte": hosts that honour pprop:notOnGUI or the
#     designations hide them; Audacity 3.2 honours neither and shows every
#     control port, grouped (the group after its default one);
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

# The table's rows: { "id", "Name", GenreParametre::kind, min, max, step, default, "unit", ...
table="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/engine/TableParametres.h"
lignes="$(sed -n 's/^ *{ *"\([a-z]*\)", *"\([^"]*\)", *GenreParametre::\([a-z]*\), *\([-0-9.]*\)f, *\([-0-9.]*\)f, *\([-0-9.]*\)f, *\([-0-9.]*\)f, *"\([^"]*\)",.*/\1|\2|\3|\4|\5|\6|\7|\8/p' "$table")"
[ "$(grep -c . <<<"$lignes")" -ge 1 ] || { echo "corriger-ttl-lv2: no parameter found in $table" >&2; exit 1; }
# Hum's labels, in the order of its values.
choix="$(sed -n 's/.*CHOIX_RONFLEMENT *{ *\(.*\) *};.*/\1/p' "$table" | sed 's/" *, *"/|/g; s/"//g; s/ *$//')"
[ -n "$choix" ] || { echo "corriger-ttl-lv2: Hum's labels not found in $table" >&2; exit 1; }

temporaire="$(mktemp "$dsp.XXXXXX")"
trap 'rm -f "$temporaire"' EXIT

awk -v lignes="$lignes" -v choix="$choix" -v mineure="$mineure" -v micro="$micro" '
BEGIN {
    nb = split (lignes, rangees, "\n")
    for (i = 1; i <= nb; ++i)
    {
        split (rangees[i], c, "|")
        id[i] = c[1]; nom[i] = c[2]; genre[i] = c[3]; minimum[i] = c[4]; maximum[i] = c[5]
        pas[i] = c[6]; defaut[i] = c[7]; unite[i] = c[8]
        parametre[c[1]] = 1
    }
    nbChoix = split (choix, etiquettes, "|")
    dernierIndex = -1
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

# A float literal after a range predicate (the helper writes whole values as integers).
function corrigerBornes (ligne,    debut, reste, nombre)
{
    if (match (ligne, /lv2:(default|minimum|maximum)[ \t]+-?[0-9.eE+-]+/))
    {
        debut = substr (ligne, 1, RSTART - 1)
        reste = substr (ligne, RSTART, RLENGTH)
        nombre = reste
        sub (/^lv2:(default|minimum|maximum)[ \t]+/, "", nombre)
        sub (/[ \t]*-?[0-9.eE+-]+$/, "", reste)
        ligne = debut reste " " flottant(nombre) substr (ligne, RSTART + RLENGTH)
    }
    sub (/[ \t]+;$/, " ;", ligne)
    return ligne
}

# The ten control ports, after JUCE s last one.
function ecrirePorts (    i, k, u, pasNombre)
{
    for (i = 1; i <= nb; ++i)
    {
        print "\t] , ["
        print "\t\ta lv2:InputPort , lv2:ControlPort ;"
        print "\t\tlv2:index " (dernierIndex + i) " ;"
        print "\t\tlv2:symbol \"" id[i] "\" ;"
        print "\t\tlv2:name \"" nom[i] "\" ;"
        print "\t\tlv2:default " flottant(defaut[i]) " ;"
        print "\t\tlv2:minimum " flottant(minimum[i]) " ;"
        print "\t\tlv2:maximum " flottant(maximum[i]) " ;"
        if (genre[i] == "choix")
        {
            print "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;"
            for (k = 1; k <= nbChoix; ++k)
                print (k == 1 ? "\t\tlv2:scalePoint " : "\t\t\t") "[ rdfs:label \"" etiquettes[k] "\" ; rdf:value " flottant(minimum[i] + (k - 1) * pas[i]) " ]" (k < nbChoix ? " ," : " ;")
        }
        else if (genre[i] == "entier")
            print "\t\tlv2:portProperty lv2:integer ;"
        else if (genre[i] == "interrupteur")
            print "\t\tlv2:portProperty lv2:toggled ;"
        else
        {
            pasNombre = int ((maximum[i] - minimum[i]) / pas[i] + 0.5) + 1
            print "\t\tpprop:rangeSteps " pasNombre " ;"
        }
        if (unite[i] == "dB")
            print "\t\tunits:unit [ a units:Unit ; rdfs:label \"décibel\" ; units:symbol \"dB\" ; units:render \"%.1f dB\" ; lv2:symbol \"dB\" ] ;"
        else if (unite[i] == "%")
            print "\t\tunits:unit [ a units:Unit ; rdfs:label \"pour cent\" ; units:symbol \"%\" ; units:render \"%.0f %%\" ; lv2:symbol \"pourcent\" ] ;"
    }
    print "\t] ;"
}

# The wrapper s own ports (latency, free-wheeling, enabled) in a group of
# their own, after the parameters for a host that shows them anyway.
/^\t\tpg:group plug:hote ;$/ { next }
/^\t\tlv2:designation lv2:(latency|freeWheeling|enabled) ;$/ { print; print "\t\tpg:group plug:hote ;"; next }
/^plug:hote$/ { groupe = 1 }
/^<https:/ && ! groupe && ! sujet {
    print "plug:hote"
    print "\ta pg:Group ;"
    print "\tlv2:name \"Réservé à l\x27hôte\" ;"
    print "\tlv2:symbol \"hote\" ."
    print ""
}
/^<https:/ { sujet = 1 }

# The helper s parameter entries: dropped with their block.
/^plug:[a-z]+$/ && (substr ($1, 6) in parametre) { saute = 1; next }
saute && /^\t/ { next }
saute { saute = 0; if ($0 == "") next }

# The lists of properties: dropped.
/^\tpatch:(writable|readable)$/ { dansListe = 1; next }
dansListe && /^\t\t/ { next }
dansListe { dansListe = 0 }

/^\t\tlv2:index [0-9]+ ;$/ { v = $2 + 0; if (v > dernierIndex) dernierIndex = v }
/^\t\tlv2:symbol "/ { s = $2; gsub (/"/, "", s); if (s in parametre) dejaPorts = 1 }

# The end of the port list, before the options: the ten ports go there.
/^\t] ;$/ { fin = $0; next }
fin != "" && /^\topts:supportedOption/ { if (dejaPorts) print fin; else ecrirePorts(); fin = ""; print; next }
fin != "" { print fin; fin = "" }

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

{ print corrigerBornes($0) }

END { if (fin != "") print fin }
' "$dsp" > "$temporaire"

mv "$temporaire" "$dsp"
chmod 644 "$dsp"

# What the entry points (processor/EntreeLv2.cpp) do without the host: the
# atom ports may stay unconnected (filter-chains and the file tools connect
# none), the longest block has a default and longer blocks are cut into
# pieces, so the options and the bound on blocks are optional features.
awk '
function ecrire (predicat, n, elements,    i)
{
    if (n == 0) return
    print predicat
    for (i = 1; i <= n; ++i)
        print "\t\t" elements[i] (i < n ? " ," : " ;")
}
# First reading: both lists, the two features moved from one to the other.
NR == FNR {
    if ($0 ~ /^\tlv2:(optionalFeature|requiredFeature)$/) { liste = $0; next }
    if (liste != "" && /^\t\t/) {
        e = $0; sub (/^\t\t/, "", e); sub (/[ \t]*[,;]$/, "", e)
        if (liste ~ /required/ && e != "opts:options" && e != "bufs:boundedBlockLength") requis[++nbR] = e
        else if (! (e in vu)) { facultatifs[++nbF] = e; vu[e] = 1 }
        next
    }
    liste = ""
    next
}
# Second reading: both lists where the first one was.
/^\tlv2:(optionalFeature|requiredFeature)$/ {
    dansListe = 1
    if (! ecrit) { ecrire("\tlv2:optionalFeature", nbF, facultatifs); ecrire("\tlv2:requiredFeature", nbR, requis); ecrit = 1 }
    next
}
dansListe && /^\t\t/ { next }
{ dansListe = 0 }
/^\t\tlv2:portProperty lv2:connectionOptional ;$/ { next }
{ print }
/^\t\tatom:bufferType atom:Sequence ;$/ { print "\t\tlv2:portProperty lv2:connectionOptional ;" }
' "$dsp" "$dsp" > "$temporaire"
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
