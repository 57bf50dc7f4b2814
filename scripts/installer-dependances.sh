#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run again: packages already present are skipped.
#   scripts/installer-dependances.sh          everything: plug-ins, tests, package, DAW test
#   scripts/installer-dependances.sh demo     only what the command line needs (scripts/demo.sh)
#   scripts/installer-dependances.sh paquet   what building the Debian package needs (scripts/paquet.sh)
#   scripts/installer-dependances.sh windows  the Windows cross-build and its tests under Wine (scripts/windows.sh)
set -euo pipefail

# The command line: JUCE's modules (its core compiles the GUI modules too),
# CLI11, and libsndfile for the audio formats other than WAV.
paquets=(
  build-essential cmake pkg-config ccache
  juce-modules-source
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libgl-dev libjpeg-dev libpng-dev zlib1g-dev
  libcli11-dev libsndfile1-dev
)

case "${1:-}" in
  demo) ;;
  paquet) paquets+=(dpkg-dev) ;;  # the plug-ins need nothing more than the command line; dpkg-shlibdeps for the package's dependencies
  windows)
    paquets=(
      build-essential cmake ccache juce-modules-source
      g++-mingw-w64-x86-64-posix mingw-w64-tools  # the posix thread variant: the win32 one has no std::mutex
      libz-mingw-w64-dev  # zlib for Windows, linked statically
      dpkg-dev debian-archive-keyring  # libjpeg's and libpng's Debian sources, fetched and unpacked by apt
      googletest  # its sources, built for Windows with the tests
      wine wine64  # the tests, the harness and the Standalone run under Wine
      xvfb xauth x11-utils  # a virtual display, and xwininfo to find the Standalone's window on it
      fonts-dejavu-core  # the window's faces, embedded in the Windows build
      zip
    )
    ;;
  "") ;;
  *) echo "installer-dependances : ensemble inconnu « $1 » (demo, paquet, windows, ou rien pour tout)" >&2; exit 2 ;;
esac

if [ -z "${1:-}" ]; then
  paquets+=(
    libgtest-dev libbenchmark-dev libfftw3-dev
    lilv-utils liblilv-dev lv2-dev sordi xvfb xauth
    lv2file  # tests/outils-fichier-lv2.sh: the bundle run by Debian's file tool (lv2apply comes with lilv-utils)
    espeak-ng sox
    clang-14 libclang-rt-14-dev  # scripts/fuzz.sh: libFuzzer and its sanitizers
    clang-format-14  # scripts/verifier-format.sh: the layout of the C++ files
    fonts-dejavu-core  # the window's sans-serif and monospaced faces, the same on every machine
    # scripts/fabriquer-decor.py and scripts/extraire-marque.py (the artwork, committed)
    python3-pil python3-numpy python3-fonttools fonts-league-spartan
    dpkg-dev lintian man-db  # scripts/paquet.sh and its checks: shared-library dependencies, lintian, man
    ardour  # scripts/essai-ardour.sh: the plug-ins in a real DAW, headless
    pipewire pipewire-bin wireplumber dbus  # scripts/essai-pipewire.sh: the LV2 in a private PipeWire's filter-chain
    audacity  # scripts/essai-audacity.sh: the LV2 plug-in in an audio editor, headless
  )
fi

manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done

if [ ${#manquants[@]} -eq 0 ]; then
  exit 0
fi

sudo_si_besoin=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "installer-dependances : il manque des paquets Debian (${manquants[*]}) et sudo n'est pas là pour les installer ;" >&2
    echo "installe-les en root : apt-get install ${manquants[*]}, ou installe sudo" >&2
    exit 1
  }
  sudo_si_besoin=(sudo)
fi
echo "installation des paquets Debian manquants : ${manquants[*]}"
"${sudo_si_besoin[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_si_besoin[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
