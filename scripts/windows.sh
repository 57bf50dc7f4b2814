#!/usr/bin/env bash
# Velourin for Windows x86-64, cross-built here with Debian's MinGW-w64: the
# VST3 and the Standalone in build-windows/, then the zip to hand out.
#   scripts/windows.sh [BUILD_DIR]        build, then the zip
#   scripts/windows.sh BUILD_DIR --tests  the same, then the tests under Wine
#                                         (scripts/essai-windows.sh)
# Debian's JUCE decodes images with the system's libjpeg and libpng, which
# have no Windows build in Debian: they are built first from Debian's own
# source packages (fetched into the build folder, never kept in the tree)
# with the same compiler. zlib is Debian's libz-mingw-w64-dev.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$(realpath -m "${1:-$racine/build-windows}")"
essais=0
[ "${2:-}" = "--tests" ] && essais=1
taches="${VELOURIN_TACHES:-$(nproc)}"

"$racine/scripts/installer-dependances.sh" windows

export CCACHE_BASEDIR="$racine"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

chaine="$racine/packaging/windows/mingw-w64.cmake"
tiers="$dossier/tiers"
prefixe="$tiers/prefixe"
mkdir -p "$tiers"

# Debian's sources of the two libraries, through apt with a list and a state
# of its own (the machine's apt configuration is left as it is).
sources() {
  local apt="$tiers/apt"
  mkdir -p "$apt/etat/lists/partial" "$apt/cache/archives/partial"
  cat >"$apt/sources.list" <<'LISTE'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LISTE
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State=$apt/etat" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update -qq
  (cd "$tiers" && apt-get "${options[@]}" source -qq --download-only libjpeg-turbo libpng1.6 >/dev/null)
  rm -rf "$tiers/jpeg" "$tiers/png"
  # apt checked every file against the archive's signed index; the uploaders'
  # own signatures on the .dsc would need debian-keyring, hence the quiet.
  dpkg-source -x "$(ls "$tiers"/libjpeg-turbo_*.dsc | tail -1)" "$tiers/jpeg" >/dev/null 2>&1
  dpkg-source -x "$(ls "$tiers"/libpng1.6_*.dsc | tail -1)" "$tiers/png" >/dev/null 2>&1
}

# Static libraries only, into one prefix that the main build searches.
bibliotheques() {
  cmake -S "$tiers/jpeg" -B "$tiers/jpeg-construction" -DCMAKE_TOOLCHAIN_FILE="$chaine" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefixe" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF >/dev/null  # one backdrop decoded once: no NASM needed
  cmake --build "$tiers/jpeg-construction" -j"$taches" --target jpeg-static >/dev/null
  mkdir -p "$prefixe/include" "$prefixe/lib"
  cp "$tiers/jpeg-construction/libjpeg.a" "$prefixe/lib/"
  cp "$tiers/jpeg-construction/jconfig.h" "$tiers/jpeg"/{jpeglib.h,jmorecfg.h,jerror.h} "$prefixe/include/"
  # JUCE asks for libjpeg's internals (JPEG_INTERNALS), which are not installed.
  cp "$tiers/jpeg/jpegint.h" "$prefixe/include/"
  # JUCE includes jpeglib.h inside a namespace of its own, after windows.h,
  # and names that namespace's boolean: C++ gets the typedef there too (the
  # same unsigned char as windows.h's, which otherwise stands alone).
  sed -i 's|^#ifndef __RPCNDR_H__ .*|#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus)|' "$prefixe/include/jconfig.h"

  cmake -S "$tiers/png" -B "$tiers/png-construction" -DCMAKE_TOOLCHAIN_FILE="$chaine" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefixe" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
  cmake --build "$tiers/png-construction" -j"$taches" >/dev/null
  cmake --install "$tiers/png-construction" >/dev/null
  touch "$prefixe/.fait"
}

if [ ! -e "$prefixe/.fait" ]; then
  echo "windows: libjpeg and libpng from Debian's sources"
  sources
  bibliotheques
fi

# JUCE's package is found by its folder: the toolchain's search is rooted in
# the MinGW sysroot, where Debian's JUCE is not.
cmake -S "$racine" -B "$dossier" -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
  -DJUCE_DIR="$(dirname "$(ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -1)")" \
  -DCMAKE_FIND_ROOT_PATH="$prefixe" \
  -DVELOURIN_TESTS=ON -DVELOURIN_BENCH=OFF -DVELOURIN_HARNAIS=ON >/dev/null
cmake --build "$dossier" -j"$taches"

"$racine/scripts/zip-windows.sh" "$dossier"

if [ "$essais" = 1 ]; then
  "$racine/scripts/essai-windows.sh" "$dossier"
fi
