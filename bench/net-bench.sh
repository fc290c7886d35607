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
#     Needs CORVANE_NET_BENCH_SENDERS (default 2) + 2 cores of the run.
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

# Cores of this run (`taskset -c 12-15 bench/net-bench.sh` confines it): the
# first is kept busy, the next $senders send, the engine and tcpdump share
# the rest with the busy one.
senders=${CORVANE_NET_BENCH_SENDERS:-2}
mapfile -t allowed < <(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
if [ "${#allowed[@]}" -lt $((senders + 2)) ]; then
  echo "== network engine: live capture skipped (needs $((senders + 2)) cores, has ${#allowed[@]})"
  exit 0
fi
busycore=${allowed[0]}
sendcores=$(IFS=,; echo "${allowed[*]:1:senders}")
capturecores=$(IFS=,; echo "${allowed[0]},${allowed[*]:senders+1}")

id=$$
a=i17lva$id b=i17lvb$id host=i17lvh$id peer=i17lvp$id
work=$(mktemp -d)
busy='' dump='' engine=''
cleanup() {
  for job in $busy $dump $engine; do kill "$job" 2>/dev/null || true; done
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$a"
ip netns add "$b"
# No IPv6 chatter: every frame on the link is one the sender counted.
for ns in "$a" "$b"; do
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
done
ip netns exec "$a" ip link add "$host" type veth peer name "$peer" netns "$b"
ip netns exec "$a" ip addr add 10.215.0.1/24 dev "$host"
ip netns exec "$a" ip link set "$host" up
ip netns exec "$b" ip addr add 10.215.0.2/24 dev "$peer"
ip netns exec "$b" ip link set "$peer" up
printf '#!/bin/sh\nexec ip netns exec %s %q "$@"\n' "$a" "$build/engine-net/corvane-capture" >"$work/helper"
chmod 755 "$work/helper"
counter() { ip netns exec "$1" cat "/sys/class/net/$2/statistics/$3"; }

# One core busy with something else for the whole measure.
taskset -c "$busycore" sh -c 'while :; do :; done' &
busy=$!

echo "== network engine: live capture on a veth pair, ${seconds} s a rate; core $busycore busy," \
  "sender on $sendcores ($senders threads), engine and tcpdump on $capturecores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
# "kernel took": what the kernel capture of the engine's helper received.
printf '%-8s %10s %10s %11s %10s %11s %10s %12s %12s %13s\n' "rate/s" "reached/s" "sent" "kernel took" \
  "engine saw" "tcpdump saw" "veth drops" "kernel drops" "engine drops" "tcpdump drops"
for rate in 580000 0; do
  count=$((rate > 0 ? rate * seconds : 580000 * seconds * 2))
  drop0=$(($(counter "$a" "$host" rx_dropped) + $(counter "$b" "$peer" tx_dropped)))
  # tcpdump ends by itself once it has every frame; SIGINT only if it lost some.
  taskset -c "$capturecores" ip netns exec "$a" tcpdump -n -i "$host" -B 65536 -c "$count" -w /dev/null \
    2>"$work/tcpdump.err" &
  dump=$!
  mkfifo "$work/in"
  CORVANE_NET_HELPER=$work/helper taskset -c "$capturecores" "$build/bin/net_engine_bench" --live "$host" \
    <"$work/in" >"$work/engine.out" 2>/dev/null &
  engine=$!
  exec 7>"$work/in"
  until grep -q '^ready' "$work/engine.out" 2>/dev/null && grep -q 'listening on' "$work/tcpdump.err"; do
    if ! kill -0 "$engine" 2>/dev/null || ! kill -0 "$dump" 2>/dev/null; then break; fi
    sleep 0.1
  done
  read -r sent took < <(taskset -c "$sendcores" ip netns exec "$b" "$build/bin/net_test_phone" flood \
    10.215.0.2 10.215.0.1 "$count" "$rate" "$senders")
  reached=$(awk -v n="$sent" -v s="$took" 'BEGIN { printf "%.0f", n / s }')
  # The engine reports once the kernel's counts reach the frames sent and its own add up.
  echo "$sent" >&7
  exec 7>&-
  wait "$engine" || true
  engine=
  for _ in $(seq 100); do kill -0 "$dump" 2>/dev/null || break; sleep 0.1; done
  kill -INT "$dump" 2>/dev/null || true
  wait "$dump" || true
  dump=
  rm -f "$work/in"
  vdrop=$(($(counter "$a" "$host" rx_dropped) + $(counter "$b" "$peer" tx_dropped) - drop0))
  saw=$(sed -n 's/.*engine_saw=\([0-9]*\).*/\1/p' "$work/engine.out")
  ktook=$(sed -n 's/.*kernel_received=\([0-9]*\).*/\1/p' "$work/engine.out")
  kdrop=$(sed -n 's/.*kernel_dropped=\([0-9]*\).*/\1/p' "$work/engine.out")
  edrop=$(sed -n 's/.*engine_dropped=\([0-9]*\).*/\1/p' "$work/engine.out")
  dsaw=$(sed -n 's/^\([0-9]*\) packets captured.*/\1/p' "$work/tcpdump.err")
  ddrop=$(sed -n 's/^\([0-9]*\) packets dropped by kernel.*/\1/p' "$work/tcpdump.err")
  printf '%-8s %10s %10s %11s %10s %11s %10s %12s %12s %13s\n' "$([ "$rate" -gt 0 ] && echo "$rate" || echo max)" \
    "$reached" "$sent" "$ktook" "$saw" "$dsaw" "$vdrop" "$kdrop" "$edrop" "$ddrop"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
