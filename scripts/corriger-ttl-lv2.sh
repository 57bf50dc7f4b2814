#!/usr/bin/env bash
# Corrects the LV2 description JUCE 7.0.5 writes into the bundle after the
# build (juce_lv2_helper writes manifest.ttl, dsp.ttl and ui.ttl):
#   - a choice's scale points are written as normalised values (0, 0.5, 1)
#     while the host talks to the plug-in in plain values (0, 1, 2): each
#     point becomes the plain value of its index, so that the host shows the
#     label the plug-in gives that value;
#   - lv2:default, lv2:minimum, lv2:maximum and the points' rdf:value are
#     written as integers where the value is whole; they become float literals;
#   - lv2:portProperty belongs to ports, not to lv2:Parameter entries: removed there;
#   - foaf:mbox is written as a bare <address> (or <> without an address),
#     which resolves to a file in the bundle: made a mailto: or removed.
# Running it again on a corrected bundle changes nothing.
#   scripts/corriger-ttl-lv2.sh BUNDLE_DIR
set -euo pipefail

bundle="${1:?usage: corriger-ttl-lv2.sh BUNDLE_DIR}"
dsp="$bundle/dsp.ttl"
[ -f "$dsp" ] || { echo "corriger-ttl-lv2: $dsp missing" >&2; exit 1; }

temporaire="$(mktemp "$dsp.XXXXXX")"
trap 'rm -f "$temporaire"' EXIT

awk '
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

# A whole literal after a range predicate becomes a float literal.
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
    # The helper leaves a tab before the separator after lv2:maximum.
    sub (/[ \t]+;$/, " ;", ligne)
    return ligne
}

function viderBloc (    i, n, k, ligne, v)
{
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
            ligne = "\t\trdf:value " flottant(v) " ;"
        }
        print corrigerBornes(ligne)
    }
    nb = 0
    parametre = 0
}

/^[^\t]/ && nb > 0 { viderBloc() }

/^plug:/ { parametre = 1; nb = 0; minimum = 0; maximum = 1 }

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

# lv2:Plugin is a doap:Project; said outright for validators without the doap schema.
/^\ta lv2:Plugin ;$/ { print "\ta lv2:Plugin , doap:Project ;"; next }

{ print corrigerBornes($0) }

END { if (nb > 0) viderBloc() }
' "$dsp" > "$temporaire"

mv "$temporaire" "$dsp"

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
fi

# The preset stores the program under JUCE's own key: give it a definition.
manifeste="$bundle/manifest.ttl"
if [ -f "$manifeste" ] && grep -q ':Program>' "$manifeste" && ! grep -q 'rdf-syntax-ns#Property' "$manifeste"; then
  uri="$(grep -o '<[^>]*:Program>' "$manifeste" | head -1)"
  printf '%s\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label "Program" .\n\n' "$uri" >> "$manifeste"
fi
trap - EXIT
