#!/usr/bin/env bash
# Stage "main" of scripts/test.sh: the whole ctest suite of the main build
# against a private PulseAudio server.
set -euo pipefail
: "${root:?set by scripts/test.sh}" "${build:?set by scripts/test.sh}"
# shellcheck source=scripts/test.d/pulse.sh
source "$root/scripts/test.d/pulse.sh"
ctest --test-dir "$build" --no-tests=error --output-on-failure --timeout 600 -j "${CORVANE_TEST_JOBS:-$(nproc)}"
