#!/usr/bin/env bash
# Installs the build into temporary prefixes as a user would, system-wide
# and per user, and checks what a Linux user and a host find there: every
# file in its place and readable by all, the presets (LV2 and VST3, where
# each format's hosts look), the cleaned microphone's PipeWire configuration, the plug-ins listed by lv2ls for an
# unprivileged user (when run as root), the host harness loading the
# installed bundles, the manual pages, the completion, --version. Installed
# under the usual umask and under 077 alike: every folder made is 0755.
#   tests/installation.sh BUILD_DIR HOST_HARNESS VERSION
set -euo pipefail

construit="$1"
harnais="$2"
version="$3"
ici="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
uri="https://velourin.kestrom.audio/plugins/velourin"

temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
chmod 755 "$temp"
echec() { echo "installation: $*" >&2; exit 1; }

# As another user than the one who installed, when run as root.
commeUnAutre() {  # COMMAND...
  if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    runuser -u nobody -- env HOME=/nonexistent "$@"
  else
    "$@"
  fi
}

verifier() {  # PREFIX BIN VST3 LV2 VST3_PRESETS
  local prefixe="$1" bin="$2" vst3="$3" lv2="$4" presets="$5"
  for f in "$bin/velourin" "$bin/velourin-lien" "$bin/velourin-standalone"; do
    [ -x "$f" ] || echec "$f missing or not executable"
  done
  for f in "$vst3/Velourin.vst3/Contents/x86_64-linux/Velourin.so" "$presets/Défaut.vstpreset" \
           "$prefixe/share/velourin/velourin-micro.conf" "$lv2/Velourin.lv2/prereglage-defaut.ttl" \
           "$lv2/Velourin.lv2/libVelourin.so" "$lv2/Velourin.lv2/manifest.ttl" "$lv2/Velourin.lv2/dsp.ttl" \
           "$prefixe/share/man/man1/velourin.1.gz" "$prefixe/share/man/man1/velourin-lien.1.gz" \
           "$prefixe/share/bash-completion/completions/velourin" \
           "$prefixe/share/applications/audio.kestrom.velourin.desktop" \
           "$prefixe/share/icons/hicolor/256x256/apps/velourin.png"; do
    [ -f "$f" ] || echec "$f missing"
  done
  # The folders the installation made, the prefix's own included.
  "$ici/lisibles-par-tous.sh" "$prefixe" "$bin" "$vst3" "$lv2" "$presets"
  # The presets: listed by lv2info, and the VST3 files as the harness reads them.
  "$ici/presets-lv2.sh" "$lv2" 5 >/dev/null || echec "lv2info lists too few presets in $lv2"
  VELOURIN_VST3_BUNDLE="$vst3/Velourin.vst3" VELOURIN_VST3_PRESETS="$presets" \
    "$harnais" --gtest_filter='HoteVst3.*Preset*' >"$temp/harnais.log" 2>&1 \
    || { tail -n 30 "$temp/harnais.log" >&2; echec "the installed VST3 presets in $presets"; }
  grep -q '^\[  PASSED  \] 1 test\.' "$temp/harnais.log" || { cat "$temp/harnais.log" >&2; echec "the host harness did not read the VST3 presets"; }

  [ "$(commeUnAutre "$bin/velourin" --version)" = "velourin $version" ] || echec "velourin --version"
  [ "$(commeUnAutre "$bin/velourin-lien" --version)" = "velourin-lien $version" ] || echec "velourin-lien --version"
}

# System-wide, as under /usr, with a umask that lets others read and one that does not.
for masque in 022 077; do
  systeme="$temp/$masque/usr"
  mkdir -p -m 755 "$temp/$masque"
  (umask "$masque" && cmake --install "$construit" --prefix "$systeme" >/dev/null)
  verifier "$systeme" "$systeme/bin" "$systeme/lib/vst3" "$systeme/lib/lv2" "$systeme/share/vst3/presets/Kestrom/Velourin"
  grep -qx "$uri" <<<"$(commeUnAutre env LV2_PATH="$systeme/lib/lv2" lv2ls)" || echec "lv2ls does not list $uri (umask $masque)"
done

# The manual shows the options; the completion offers a choice's words.
MANPATH="$systeme/share/man" MANWIDTH=100 man velourin 2>/dev/null | grep -q -- "--reduction DB" || echec "man velourin shows no options"
choix="$(bash -c 'shopt -s extglob; source "$1"; COMP_WORDS=(velourin --hum ""); COMP_CWORD=2; _velourin; echo "${COMPREPLY[*]}"' _ \
         "$systeme/share/bash-completion/completions/velourin")"
[ "$choix" = "off 50 60" ] || echec "completion after --hum: '$choix'"

# The host harness loads the installed bundles: loading, parameters, state.
# One process per test and format, as CTest runs the harness's own tests:
# under GCC's ThreadSanitizer a bundle loaded again after the first report
# (another test, another format) may be reported unnamed, and JUCE's
# suppressions then match nothing (scripts/tsan.supp).
for t in SeChargeEnEffetStereoAvecSaLatence LesDixParametresGardentNomsPlagesDefautsEtTextes \
         UnEtatSauveParLEnveloppeRendChaqueParametreEtLeBruitAppris; do
  for f in VST3 LV2; do
    VELOURIN_VST3_BUNDLE="$systeme/lib/vst3/Velourin.vst3" VELOURIN_LV2_BUNDLE="$systeme/lib/lv2/Velourin.lv2" \
      "$harnais" --gtest_filter="*Hote.$t/$f" >"$temp/harnais.log" 2>&1 \
      || { tail -n 30 "$temp/harnais.log" >&2; echec "the host harness fails on the installed $f bundle ($t)"; }
    grep -q '^\[  PASSED  \] 1 test\.' "$temp/harnais.log" || { cat "$temp/harnais.log" >&2; echec "the host harness did not run $t on $f"; }
  done
done

# Per user: the prefix ~/.local puts the plug-ins where hosts look, ~/.vst3 and ~/.lv2.
for masque in 022 077; do
  maison="$temp/maison-$masque"
  mkdir -p -m 755 "$maison"
  (umask "$masque" && HOME="$maison" cmake --install "$construit" --prefix "$maison/.local" >/dev/null)
  verifier "$maison/.local" "$maison/.local/bin" "$maison/.vst3" "$maison/.lv2" "$maison/.vst3/presets/Kestrom/Velourin"
  [ ! -e "$maison/.local/lib/vst3" ] && [ ! -e "$maison/.local/lib/lv2" ] || echec "per-user plug-ins under ~/.local/lib"
  HOME="$maison" LV2_PATH="$maison/.lv2" lv2ls | grep -qx "$uri" || echec "lv2ls does not list the per-user $uri"
done

# Uninstalled (the last install, under umask 077), nothing of ours is left: no file, no bundle folder.
"$ici/../scripts/desinstaller.sh" "$construit" >/dev/null
restes="$(find "$maison" -type f -o -type l -o -name 'Velourin*' -o -name velourin)"
[ -z "$restes" ] || echec "left after uninstalling: $restes"
echo "installation: system and per-user prefixes checked, the per-user one uninstalled"
