#!/usr/bin/env bash
# Benchmarks of the network engine (engine-net/README.md); nothing passes or fails.
#  1. File read: a generated capture file of about 370 MB read by
#     `tcpdump -r FILE -w /dev/null` and by the engine, pinned to one core,
#     in the same run: packets/s of each and the ratio.
#  2. Live (root only): a veth pair between two network namespaces, RTP of
#     400 calls sent at about 580 000 frames/s (1 Gbit/s of G.711, 20 ms) and
#     then as fast as the sender goes, while the engine (with a capture log of
#     everything) and tcpdump capture on the same interface and one core is
#     kept busy: frames sent, frames the engine saw, frames tcpdump saw.
#   bench/net-bench.sh [build folder]       default ./build
#   CORVANE_NET_BENCH_CORE=N                 the file read's core (default the last)
#   CORVANE_NET_BENCH_LIVE=0                 the file read only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
packets=${CORVANE_NET_BENCH_PACKETS:-700000}
seconds=${CORVANE_NET_BENCH_SECONDS:-3}
cores=$(nproc)
# The core both readers share; another one when this machine's last core is taken.
core=${CORVANE_NET_BENCH_CORE:-$((cores - 1))}

cmake --build "$build" -j6 --target net_engine_bench net_test_phone MultiDnRNet corvane-capture >/dev/null

echo "== network engine: file read, both on core $core"
taskset -c "$core" "$build/bin/net_engine_bench" "$packets" | sed -n '/MB of frames/,$p' |
  awk -v n="$packets" '
    /^tcpdump/ { t = $(NF-4) } /^network engine:/ { e = $(NF-4) } { print }
    END { if (t > 0 && e > 0) printf "packets/s: tcpdump %.0f, engine %.0f; engine speed / tcpdump speed %.2f\n", n / t, n / e, t / e }'

if [ "${CORVANE_NET_BENCH_LIVE:-1}" = 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ] || ! command -v tcpdump >/dev/null; then
  echo "== network engine: live capture skipped (needs root, ip netns and tcpdump)"
  exit 0
fi

id=$$
a=i17ba$id b=i17bb$id host=i17bh$id peer=i17bp$id
work=$(mktemp -d)
busy=
cleanup() {
  if [ -n "$busy" ]; then kill "$busy" 2>/dev/null || true; fi
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$a"
ip netns add "$b"
ip netns exec "$a" ip link add "$host" type veth peer name "$peer" netns "$b"
ip netns exec "$a" ip addr add 10.215.0.1/24 dev "$host"
ip netns exec "$a" ip link set "$host" up
ip netns exec "$b" ip addr add 10.215.0.2/24 dev "$peer"
ip netns exec "$b" ip link set "$peer" up
printf '#!/bin/sh\nexec ip netns exec %s %q "$@"\n' "$a" "$build/engine-net/corvane-capture" >"$work/helper"
chmod 755 "$work/helper"

# One core busy with something else for the whole measure.
taskset -c 0 sh -c 'while :; do :; done' &
busy=$!

echo "== network engine: live capture on a veth pair, ${seconds} s a rate, core 0 busy"
printf '%-12s %10s %12s %12s %12s %14s %14s %12s\n' "rate/s" "achieved/s" "sent" "engine saw" "tcpdump saw" "kernel drops" "engine drops" "tcpdump drops"
for rate in 580000 0; do
  count=$((rate > 0 ? rate * seconds : 580000 * seconds * 2))
  ip netns exec "$a" tcpdump -n -i "$host" -B 65536 -w /dev/null 2>"$work/tcpdump.err" &
  dump=$!
  mkfifo "$work/in"
  CORVANE_NET_HELPER=$work/helper "$build/bin/net_engine_bench" --live "$host" <"$work/in" >"$work/engine.out" 2>/dev/null &
  engine=$!
  exec 7>"$work/in"
  until grep -q '^ready' "$work/engine.out" 2>/dev/null && grep -q 'listening on' "$work/tcpdump.err"; do sleep 0.1; done
  start=$(date +%s.%N)
  sent=$(ip netns exec "$b" "$build/bin/net_test_phone" flood 10.215.0.2 10.215.0.1 "$count" "$rate")
  achieved=$(awk -v n="$sent" -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", n / (e - s) }')
  sleep 2
  exec 7>&-
  wait "$engine" || true
  kill -INT "$dump"
  wait "$dump" || true
  rm -f "$work/in"
  saw=$(sed -n 's/.*engine_saw=\([0-9]*\).*/\1/p' "$work/engine.out")
  kdrop=$(sed -n 's/.*kernel_dropped=\([0-9]*\).*/\1/p' "$work/engine.out")
  edrop=$(sed -n 's/.*engine_dropped=\([0-9]*\).*/\1/p' "$work/engine.out")
  dsaw=$(sed -n 's/^\([0-9]*\) packets captured.*/\1/p' "$work/tcpdump.err")
  ddrop=$(sed -n 's/^\([0-9]*\) packets dropped by kernel.*/\1/p' "$work/tcpdump.err")
  printf '%-12s %10s %12s %12s %12s %14s %14s %12s\n' "$([ "$rate" -gt 0 ] && echo "$rate" || echo max)" "$achieved" "$sent" "$saw" "$dsaw" "$kdrop" "$edrop" "$ddrop"
done
