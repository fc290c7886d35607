#!/usr/bin/env bash
# Installs what is missing, builds, and starts the wizard against the
# substitute engine in a sandbox.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
echo "run: the wizard program is not built yet; nothing to start."
