#!/usr/bin/env bash
# Stage "fuzz" of scripts/test.sh: every input of fuzz/corpus (each input that
# ever crashed) run once through its fuzz target.
set -euo pipefail
: "${root:?set by scripts/test.sh}"
exec "$root/scripts/fuzz.sh" --replay
