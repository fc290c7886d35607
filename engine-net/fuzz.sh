#!/usr/bin/env bash
# Builds the packet-to-events fuzz target (fuzz/NetTrackerFuzzer.cpp) with
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-fuzz and runs it. Not part of the normal build or CI.
#   engine-net/fuzz.sh [seconds] [workers]     defaults: 600 s, 2 workers
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-600}
workers=${2:-2}
corpus="$build/corpus-net"
mkdir -p "$build" "$corpus"

read -r -a pcap_flags <<<"$(pkg-config --cflags --libs libpcap)"
read -r -a xml_flags <<<"$(pkg-config --cflags --libs tinyxml2)"
net=$root/engine-net
echo "fuzz: building net-fuzzer"
"${CXX_FUZZ:-clang++}" -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$net" -I"$root/engine-common" \
    "$root/fuzz/NetTrackerFuzzer.cpp" "$net/CNetTracker.cpp" "$net/CNetDecoder.cpp" "$net/CNetFragments.cpp" \
    "$net/CNetTcpStreams.cpp" "$net/CNetSipMessage.cpp" "$net/CNetPort.cpp" "$net/CNetDatagram.cpp" \
    "$root/engine-common/CSimG711.cpp" "$root/engine-common/CEnginePort.cpp" "${pcap_flags[@]}" "${xml_flags[@]}" -o "$build/net-fuzzer"

# Seeds: a registration, a call with SDP, its answer, RTP and a DTMF event.
python3 "$net/fuzz-seeds.py" "$corpus"

echo "fuzz: running net for $seconds s with $workers workers"
cd "$build"
"$build/net-fuzzer" -dict="$root/fuzz/sip.dict" -max_len=16384 -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -jobs="$workers" -workers="$workers" \
    -artifact_prefix="$build/net-" "$corpus"
