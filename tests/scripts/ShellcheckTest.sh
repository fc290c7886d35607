#!/usr/bin/env bash
# Runs shellcheck on every shell script of the repository: files ending in .sh
# and files that start with a shell's #! line.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$repo"
scripts=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*\b(ba|da)?sh\b' && scripts+=("$file") ;;
  esac
done < <(find . -path ./.git -prune -o -path './build*' -prune -o -path ./sandbox -prune \
  -o -type f ! -name '*.png' ! -name '*.pdf' -print0)
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck -x "${scripts[@]}"
