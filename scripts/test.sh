#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The tests get a
# private sound server with a null sink, so nothing plays on the speakers.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

for extra in "$root"/scripts/test.d/*.sh; do
  # shellcheck source=/dev/null
  [ -e "$extra" ] && source "$extra"
done

cd "$build"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
