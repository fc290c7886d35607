#!/usr/bin/env bash
# Stage "tsan" of scripts/test.sh: the engine's no-deadlock stress test under
# ThreadSanitizer, in a build folder of its own; any report fails. No
# suppressions: messages cross threads only through the message layer's own
# locks, which ThreadSanitizer follows although Qt is not instrumented. The
# level pages' lifetime test stays out: ThreadSanitizer loses track of the
# locks inside Qt and the sound server's client library, which are not
# instrumented, and reports races that are none.
set -euo pipefail
: "${root:?set by scripts/test.sh}"
# shellcheck source=scripts/lib/build-jobs.sh
source "$root/scripts/lib/build-jobs.sh"
tsan_build="$root/build-tsan"
echo "== engine stress test under thread sanitizer ($tsan_build)"
cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_SANITIZE=thread >/dev/null
cmake --build "$tsan_build" --parallel "$(build_jobs)" --target engine_stress_test MultiDnR
# ThreadSanitizer cannot map its shadow memory on kernels with wide address
# randomisation; without randomisation it always can.
runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
CORVANE_BIN_DIR="$tsan_build/bin" \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  "${runner[@]}" "$tsan_build/bin/engine_stress_test"
