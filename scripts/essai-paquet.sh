#!/usr/bin/env bash
# Builds the Debian package (scripts/paquet.sh) under umask 077, checks its
# files' modes (folders 0755 whatever the packager's umask) and lintian (no
# error allowed), installs it, checks that another user than root finds the
# plug-ins (lv2ls, readable files, the host harness), and removes it again,
# checking that nothing is left. Needs root (CI runs as root); the package
# must not be installed already.
#   scripts/essai-paquet.sh [BUILD_DIR]
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="${1:-$racine/build}"
uri="https://velourin.kestrom.audio/plugins/velourin"
[ "$(id -u)" -eq 0 ] || { echo "essai-paquet: run as root (it installs the package)" >&2; exit 1; }
if dpkg-query -W -f='${Status}' velourin 2>/dev/null | grep -q 'install ok installed'; then
  echo "essai-paquet: velourin is installed already; remove it first" >&2
  exit 1
fi

paquet="$(umask 077 && "$racine/scripts/paquet.sh" "$dossier" | tail -n 1)"
echo "essai-paquet: $paquet"

# dpkg makes a folder the package brings with its mode there (/usr/lib/lv2
# on a system without one): every folder and program 0755, every file 0644.
modes="$(dpkg-deb -c "$paquet" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ { print $1, $6 }')"
[ -z "$modes" ] || { echo "essai-paquet: modes others cannot read, in the package:" >&2; echo "$modes" >&2; exit 1; }
if dpkg-deb -c "$paquet" | awk '{ print $2 }' | grep -qv '^root/root$'; then
  echo "essai-paquet: files in the package not owned by root" >&2
  exit 1
fi

# What the programs and plug-ins open at run time by name (JUCE's X libraries)
# comes from packages the package depends on or recommends, as what they are
# linked with does.
contenu="$(mktemp -d)"
dpkg-deb -x "$paquet" "$contenu"
relations="$(dpkg-deb -f "$paquet" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',' '\n' | awk '{ print $1 }')"
for binaire in "$contenu/usr/bin/velourin-standalone" "$contenu"/usr/lib/lv2/Velourin.lv2/*.so "$contenu"/usr/lib/vst3/Velourin.vst3/Contents/*/*.so; do
  liees="$(readelf -d "$binaire" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  for nom in $(grep -aoE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' "$binaire" | sort -u); do
    grep -qx "$nom" <<<"$liees" && continue
    fournisseur="$(dpkg -S "*/$nom" 2>/dev/null | head -n 1 | cut -d: -f1)"
    [ -n "$fournisseur" ] || { echo "essai-paquet: no installed package holds $nom, opened by $(basename "$binaire")" >&2; rm -rf "$contenu"; exit 1; }
    grep -qx "$fournisseur" <<<"$relations" \
      || { echo "essai-paquet: $(basename "$binaire") opens $nom, but the package neither depends on nor recommends $fournisseur" >&2; rm -rf "$contenu"; exit 1; }
  done
done
rm -rf "$contenu"

# lintian: warnings are shown, an error fails.
rapport="$(lintian --tag-display-limit 0 "$paquet" 2>&1 | grep -v 'root privileges' || true)"
[ -z "$rapport" ] || echo "$rapport"
if grep -q '^E: ' <<<"$rapport"; then
  echo "essai-paquet: lintian reports errors" >&2
  exit 1
fi

retirer() { dpkg -r velourin >/dev/null 2>&1 || true; }
trap retirer EXIT
dpkg -i "$paquet" >/dev/null

runuser -u nobody -- env HOME=/nonexistent lv2ls | grep -qx "$uri" || { echo "essai-paquet: lv2ls (as nobody) does not list $uri" >&2; exit 1; }
"$racine/tests/lisibles-par-tous.sh" /usr/lib/vst3/Velourin.vst3 /usr/lib/lv2/Velourin.lv2
runuser -u nobody -- /usr/bin/velourin --version >/dev/null
VELOURIN_VST3_BUNDLE=/usr/lib/vst3/Velourin.vst3 VELOURIN_LV2_BUNDLE=/usr/lib/lv2/Velourin.lv2 \
  "$dossier/tests/hote/velourin_tests_hote" --gtest_filter='*SeCharge*:*LesDixParametres*' >/dev/null \
  || { echo "essai-paquet: the host harness fails on the installed package" >&2; exit 1; }

# The presets where hosts look, and the cleaned microphone's configuration.
presets=/usr/share/vst3/presets/Kestrom/Velourin
env HOME=/nonexistent "$racine/tests/presets-lv2.sh" /usr/lib/lv2 5 >/dev/null \
  || { echo "essai-paquet: lv2info lists too few presets" >&2; exit 1; }
"$racine/tests/lisibles-par-tous.sh" "$presets" /usr/share/velourin/velourin-micro.conf
VELOURIN_VST3_BUNDLE=/usr/lib/vst3/Velourin.vst3 VELOURIN_VST3_PRESETS="$presets" \
  "$dossier/tests/hote/velourin_tests_hote" --gtest_filter='HoteVst3.*Preset*' >/dev/null \
  || { echo "essai-paquet: the installed VST3 presets do not load" >&2; exit 1; }

dpkg -r velourin >/dev/null
trap - EXIT
for reste in /usr/bin/velourin /usr/lib/vst3/Velourin.vst3 /usr/lib/lv2/Velourin.lv2 /usr/share/man/man1/velourin.1.gz \
             "$presets" /usr/share/velourin; do
  [ ! -e "$reste" ] || { echo "essai-paquet: $reste left after removal" >&2; exit 1; }
done
echo "essai-paquet: lintian without error; installed, found by another user, removed cleanly"
