#!/usr/bin/env bash
# Renders the ten wizard pages into docs/screenshots/page-0.png ... page-9.png
# (offscreen platform, device pixel ratio 1), again in a dark palette
# (page-<n>-dark.png), and pages 0 and 1 at 150 % and 200 %.
# Builds what it needs first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/build-jobs.sh
source "$root/scripts/lib/build-jobs.sh"
build=${CORVANE_BUILD_DIR:-$root/build}
out="$root/docs/screenshots"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(build_jobs)" --target shell_screenshot_test shell_scaled_screenshot_test \
  shell_scaled_150_screenshot_test
mkdir -p "$out"
env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 \
  CORVANE_BIN_DIR="$build/bin" CORVANE_SCREENSHOT_DIR="$out" \
  "$build/bin/shell_screenshot_test" --gtest_brief=1
# Pages 0 and 1 at 150 % and 200 % as well (page-0-150.png, page-0-200.png,
# ...); those programs set the scale themselves.
for scaled in shell_scaled_150_screenshot_test shell_scaled_screenshot_test; do
  env -u QT_SCREEN_SCALE_FACTORS QT_QPA_PLATFORM=offscreen \
    CORVANE_BIN_DIR="$build/bin" CORVANE_SCREENSHOT_DIR="$out" \
    "$build/bin/$scaled" --gtest_brief=1
done
echo "screenshots: written to $out"
