#!/usr/bin/env bash
# Configures and builds the tree in ./build (or $CORVANE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/build-jobs.sh
source "$root/scripts/lib/build-jobs.sh"
build=${CORVANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel "$(build_jobs)"
