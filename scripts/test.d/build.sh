#!/usr/bin/env bash
# Stage "build" of scripts/test.sh: installs what is missing and builds the
# main tree, which the stages main, pipewire and packages use.
set -euo pipefail
: "${root:?set by scripts/test.sh}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
