#!/usr/bin/env bash
# Benchmarks of the wizard side by side with bare Qt and bare tinyxml2, in a
# release build of their own (./build-bench, or $CORVANE_BENCH_BUILD_DIR).
# Every measure runs in pairs, the wizard and its baseline taking turns at
# going first; the table gives for each the wizard's and the baseline's
# median (min-max) and the median (min-max) of the per-pair ratios. Idle
# measures are absolute (% of one core, wake-ups per second) beside the
# baseline's. Not part of the tests; nothing here passes or fails.
#
#   ./scripts/bench.sh                 15 pairs of everything, idle spans of 5 s
#   ./scripts/bench.sh --pairs 21 --idle-pairs 15 --idle-s 10
#   ./scripts/bench.sh --quick         5 pairs, idle 3 pairs of 3 s (a smoke run)
#
# Start-up, memory and idle run on a private virtual X server (Xvfb) with a
# private sound server, against the substitute engine in a temporary sandbox
# (scenario bench/quiet-device.scenario, or $CORVANE_BENCH_SCENARIO; the
# level page with the default scenario).
# The level page is the line page in line mode with the monitor on, reached
# with CORVANE_BENCH_LEVEL_KEYS (Alt letters, each after the page before it
# is drawn; "_" is Space, "^" Shift+Tab).
# bench/net-bench.sh, where it exists, runs afterwards with the same build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_BENCH_BUILD_DIR:-$root/build-bench}
runs=15
idle_runs=15
idle_s=5
while [ $# -gt 0 ]; do
  case "$1" in
    --pairs | --runs | --idle-pairs | --idle-runs | --idle-s)
      if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
        echo "bench: $1 needs a whole number" >&2
        exit 2
      fi
      case "$1" in
        --pairs | --runs) runs=$2 ;;
        --idle-pairs | --idle-runs) idle_runs=$2 ;;
        --idle-s) idle_s=$2 ;;
      esac
      shift
      ;;
    --quick) runs=5 idle_runs=3 idle_s=3 ;;
    -h | --help)
      sed -n '2,20p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench: unknown argument '$1'" >&2
      exit 2
      ;;
  esac
  shift
done

"$root/scripts/install-deps.sh"
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
echo "bench: building in $build (release)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target CorvaneSetupWizard MultiDnR bench_first_paint \
  bench_bare_dialog bench_messages bench_config_save >/dev/null
bin="$build/bin"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A private sound server with a null sink, as a desktop has one.
# shellcheck source=scripts/test.d/pulse.sh
source "$root/scripts/test.d/pulse.sh"

# The sandbox: USB mode, logging off as after a plain installation.
export CORVANE_ROOT="$work/sandbox"
# A device that is ready and then quiet, so idle means nothing changes (the
# default scenario keeps reporting calls and digits); the level page below
# keeps the default scenario.
export CORVANE_SIM_SCENARIO=${CORVANE_BENCH_SCENARIO:-$root/bench/quiet-device.scenario}
config="$CORVANE_ROOT/var/lib/Brennisk/Configuration"
product_config="$CORVANE_ROOT/var/lib/Brennisk/Dorna Recorder/Configuration"
mkdir -p "$config" "$product_config" "$CORVANE_ROOT/home"
# shellcheck source=scripts/lib/settings-file.sh
source "$root/scripts/lib/settings-file.sh"
settings_file "$config/voip-conf.xml" EtherMode false EtherCard 0
settings_file "$product_config/global.xml" TelephoneLine 0 GlobalSettings 0

display_file="$work/display"
# -noreset: each start of the wizard is a last client leaving, and a
# client that connects while the server resets is refused.
setsid Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || {
  echo "bench: Xvfb did not start" >&2
  exit 1
}
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

results="$work/results" # lines: measure side value
: >"$results"
field() { sed -n "s/^$1=//p" "$2"; }

watch() { # watch <out> <options...> -- program...: bench_first_paint into a file
  local out=$1
  shift
  "$bin/bench_first_paint" "$@" >"$out" 2>"$out.err" || {
    echo "bench: $(cat "$out.err")" >&2
    return 1
  }
}

wizard=("$bin/CorvaneSetupWizard")
size=()
echo "bench: start-up and memory, $runs pairs" >&2
for run in $(seq "$runs"); do
  # The two programs take turns at going first.
  order=(wizard bare)
  [ $((run % 2)) -eq 0 ] && order=(bare wizard)
  for side in "${order[@]}"; do
    out="$work/paint-$side-$run"
    if [ "$side" = wizard ]; then
      watch "$out" --settle-ms 1000 -- "${wizard[@]}"
      size=("$(field width "$out")" "$(field height "$out")")
    else
      [ ${#size[@]} -eq 2 ] || size=(640 480)
      watch "$out" --settle-ms 1000 -- "$bin/bench_bare_dialog" "${size[@]}"
    fi
    echo "first_paint_ms $side $(field first_paint_ms "$out")" >>"$results"
    echo "rss_mib $side $(awk '{printf "%.1f", $1 / 1024}' <<<"$(field rss_kb "$out")")" >>"$results"
  done
done

idle() { # idle <measure> <side> <keys> <program...>
  local measure=$1 side=$2 keys=$3
  shift 3
  local out="$work/idle-$measure-$side" options=(--settle-ms 2000 --idle-s "$idle_s")
  [ -n "$keys" ] && options+=(--alt-keys "$keys" --key-delay-ms 3500)
  # The bare dialog has no pages to wait for.
  [ -n "$keys" ] && [ "$side" = bare ] && options+=(--page-wait-s 0)
  watch "$out" "${options[@]}" -- "$@"
  if [ "$(field keys_missed "$out")" != "" ] && [ "$(field keys_missed "$out")" != 0 ]; then
    echo "bench: $measure: $(field keys_missed "$out") key(s) changed no page" >&2
  fi
  echo "idle_cpu_${measure}_pct $side $(field cpu_percent "$out")" >>"$results"
  echo "wakeups_${measure}_per_s $side $(field wakeups_per_s "$out")" >>"$results"
}
telephone_line() { settings_file "$product_config/global.xml" TelephoneLine "$1" GlobalSettings 0; }
# Next to the cloud page (Back and Finish on its first showing), Back twice
# to the mode page, Next three times to the line page; there the focus
# starts on the gain slider (push buttons are no first input control), and
# Shift+Tab, Space press the monitor button, which has no mnemonic.
level_keys=${CORVANE_BENCH_LEVEL_KEYS-nnnbbnnn^_}
echo "bench: idle CPU and wake-ups, $idle_runs pairs of ${idle_s} s each" >&2
for pair in $(seq "$idle_runs"); do
  order=(wizard bare)
  [ $((pair % 2)) -eq 0 ] && order=(bare wizard)
  for side in "${order[@]}"; do
    program=("${wizard[@]}")
    [ "$side" = bare ] && program=("$bin/bench_bare_dialog" "${size[@]}")
    # The device becomes ready within about 3 s; Alt+N is Next.
    idle page0 "$side" "" "${program[@]}"
    idle page1 "$side" n "${program[@]}"
    if [ -n "$level_keys" ]; then
      # The keys lead there with the default scenario's phones; its calls
      # and digits keep coming meanwhile (the page ignores them).
      telephone_line 1
      CORVANE_SIM_SCENARIO='' idle level_page "$side" "$level_keys" "${program[@]}"
      telephone_line 0
    fi
  done
done

echo "bench: window messages and configuration saves, $runs pairs" >&2
for _ in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen "$bin/bench_messages" | while read -r name ours qt; do
    echo "${name}_ns wizard $ours"
    echo "${name}_ns bare $qt"
  done >>"$results"
  "$bin/bench_config_save" | while read -r name ours base; do
    echo "${name}_us wizard $ours"
    echo "${name}_us bare $base"
  done >>"$results"
done
# The peak meter's paint (bench_meter_paint, "meter_paint <ours> <qt>") joins here.

# The table: medians with min-max, and the median (min-max) of the per-pair
# ratios; idle measures are absolute and get no ratio.
echo
echo "Corvane Setup Wizard benchmarks, $(date -u +%Y-%m-%d), $(nproc) cores (load average $(cut -d' ' -f1-3 /proc/loadavg)), $runs pairs (idle $idle_runs pairs of ${idle_s} s)"
echo
awk '
  function sorted(list, n,    i, j, t) {
    for (i = 2; i <= n; i++) { t = list[i]; for (j = i - 1; j >= 1 && list[j] > t; j--) list[j + 1] = list[j]; list[j + 1] = t }
  }
  function median(list, n) { return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
  function fmt(v) {
    if (v >= 1000) return sprintf("%.0f", v)
    if (v >= 10) return sprintf("%.1f", v)
    if (v >= 0.1) return sprintf("%.2f", v)
    return sprintf("%.4f", v)
  }
  function summary(list, n) {
    if (n == 0) return "-"
    sorted(list, n)
    return fmt(median(list, n)) " (" fmt(list[1]) "-" fmt(list[n]) ")"
  }
  function cell(text, width) { return sprintf("%-" width "s", text) }
  $3 == "" { next }
  {
    if (!($1 in seen)) { seen[$1] = 1; order[++measures] = $1 }
    if ($2 == "wizard") ours[$1, ++nours[$1]] = $3; else base[$1, ++nbase[$1]] = $3
  }
  END {
    row[0, 1] = "measure"; row[0, 2] = "wizard median (min-max)"; row[0, 3] = "baseline median (min-max)"
    row[0, 4] = "ratio median (min-max)"; row[0, 5] = "pairs"
    for (m = 1; m <= measures; m++) {
      name = order[m]; n = nours[name] < nbase[name] ? nours[name] : nbase[name]
      delete a; delete b; delete r; k = 0
      for (i = 1; i <= n; i++) {
        a[i] = ours[name, i]; b[i] = base[name, i]
        if (b[i] > 0) r[++k] = a[i] / b[i]
      }
      row[m, 1] = name; row[m, 2] = summary(a, n); row[m, 3] = summary(b, n); row[m, 5] = n
      if (name ~ /^(idle_cpu|wakeups)_/) row[m, 4] = "absolute"
      else if (k == n && n > 0) { sorted(r, k); row[m, 4] = sprintf("%.2f (%.2f-%.2f)", median(r, k), r[1], r[k]) }
      else row[m, 4] = "-"
    }
    for (c = 1; c <= 5; c++)
      for (m = 0; m <= measures; m++) if (length(row[m, c]) > width[c]) width[c] = length(row[m, c])
    for (m = 0; m <= measures; m++) {
      line = "|"
      for (c = 1; c <= 5; c++) line = line " " cell(row[m, c], width[c]) " |"
      print line
      if (m == 0) {
        line = "|"
        for (c = 1; c <= 5; c++) { dashes = ""; for (i = 0; i < width[c] + 2; i++) dashes = dashes "-"; line = line dashes "|" }
        print line
      }
    }
  }' "$results"
echo
echo "Baselines: a bare QDialog of the wizard's size with a label and four buttons (for page 1 and the"
echo "level page given the same keys); Qt postEvent and BlockingQueuedConnection; tinyxml2 load + save"
echo "+ fsync of file and folder + rename. Lower is better. idle_cpu in % of one core, wake-ups are"
echo "voluntary context switches of all threads per second."

# The network engine's own measures (file read and live capture against
# tcpdump), in its own script; skipped with CORVANE_BENCH_NO_NET=1.
if [ -z "${CORVANE_BENCH_NO_NET:-}" ]; then
  echo
  "$root/bench/net-bench.sh" "$build"
fi
