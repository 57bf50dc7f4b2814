#!/usr/bin/env bash
# Builds the tests under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, each in its own folder, and runs them.
#   scripts/tests-sanitizers.sh [asan|tsan]...   (both when none is given)
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
choix=("$@")
[ ${#choix[@]} -eq 0 ] && choix=(asan tsan)

for c in "${choix[@]}"; do
  case "$c" in
    asan) drapeaux="address,undefined"
          export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
          export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
    tsan) drapeaux="thread"
          # A test runs the command line as an unprivileged user, who may not
          # see into the checkout (a private temporary folder): the
          # suppressions go where any user can read them.
          suppressions="$(mktemp "${TMPDIR:-/tmp}/velourin-tsan.XXXXXX")"
          trap 'rm -f "$suppressions"' EXIT
          cp "$racine/scripts/tsan.supp" "$suppressions"
          chmod 644 "$suppressions"
          export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions" ;;
    *) echo "unknown sanitizer: $c" >&2; exit 2 ;;
  esac

  dossier="$racine/build-$c"
  "$racine/scripts/construire.sh" "$dossier" -DVELOURIN_SANITIZE="$drapeaux" \
      -DVELOURIN_BENCH=OFF
  # Under ThreadSanitizer the in-process LV2 tests (lilv's and the careless
  # host's) are left out for now:
  # they load the bundle through lilv several times in one process, and
  # GCC's ThreadSanitizer names the frames of a shared object loaded after
  # its first report, or loaded again at another address, as unknown, so
  # the suppressions of JUCE's own races inside the bundle match nothing.
  # They run in the normal build and under AddressSanitizer.
  exclus=()
  [ "$c" = tsan ] && exclus=(-E '^(InstanceLv2|HoteNegligent)\..*$')
  ctest --test-dir "$dossier" --output-on-failure -j"$(nproc)" "${exclus[@]}"
done
