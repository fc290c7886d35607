#!/usr/bin/env bash
# Builds the fuzz targets of the configuration store with clang (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) in ./build-fuzz.
#   scripts/fuzz.sh [seconds] [target...]   fuzz each target for the given
#                                           number of seconds (default 60)
#   scripts/fuzz.sh --replay [target...]    run each input of fuzz/corpus once
#                                           (CI: every input that ever crashed)
# Targets: xml base32 engine-texts net (the network engine's packets to
# events; engine-net/fuzz.sh fuzzes it from fresh seeds). CORVANE_FUZZ_WORKERS (default 1) fuzzes in that many
# processes. Findings land in build-fuzz as <target>-crash-*; add them to
# fuzz/corpus/<target>/ once mended.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_FUZZ_DIR:-$root/build-fuzz}
replay=0
if [ "${1:-}" = --replay ]; then
    replay=1
    shift
    seconds=0
else
    seconds=${1:-60}
    shift || true
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xml base32 engine-texts net)
workers=${CORVANE_FUZZ_WORKERS:-1}

cxx=${CXX_FUZZ:-clang++}
# shellcheck disable=SC2054  # the commas belong to -fsanitize
flags=(-std=c++20 -gline-tables-only -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$root/src")
read -r -a qt_flags <<<"$(pkg-config --cflags --libs Qt6Core)"
read -r -a xml_flags <<<"$(pkg-config --cflags --libs tinyxml2)"

# The cipher loads libcrypto by its soname (as src/config/CMakeLists.txt names it).
libcrypto_soname() {
    local version
    version=$(pkg-config --modversion libcrypto)
    case $version in
    [3-9].*) echo "libcrypto.so.${version%%.*}" ;;
    *) echo "libcrypto.so.${version%.*}" ;;
    esac
}

mkdir -p "$build"
build_target() {
    local name=$1 source=$2
    shift 2
    echo "fuzz: building $name"
    "$cxx" "${flags[@]}" "$root/fuzz/$source" "$@" -o "$build/$name"
}

for target in "${targets[@]}"; do
    case $target in
    xml)
        build_target xml-fuzzer XmlSettingsFuzzer.cpp "$root/src/config/CQvXMLSettings.cpp" \
            "$root/src/config/XmlSafeText.cpp" "$root/src/platform/SafeFile.cpp" "$root/src/platform/ConfigurationFileMode.cpp" "${qt_flags[@]}" "${xml_flags[@]}"
        run=("$build/xml-fuzzer" -dict="$root/fuzz/xml.dict" -max_len=8192)
        ;;
    base32)
        build_target base32-fuzzer Base32Fuzzer.cpp "$root/src/config/Base32.cpp" "$root/src/config/CAES.cpp" \
            "$root/src/config/CFieldCipher.cpp" "$root/src/support/CQvLogger.cpp" "$root/src/support/Folders.cpp" \
            "$root/src/platform/SafeFile.cpp" "$root/src/platform/StandardFolders.cpp" -DCORVANE_LIBCRYPTO_SONAME="\"$(libcrypto_soname)\"" "${qt_flags[@]}" -ldl
        run=("$build/base32-fuzzer" -max_len=4096)
        ;;
    engine-texts)
        build_target engine-texts-fuzzer EngineTextsFuzzer.cpp "$root/src/pages/PhoneTexts.cpp" \
            "$root/src/config/XmlSafeText.cpp" "${qt_flags[@]}"
        run=("$build/engine-texts-fuzzer" -max_len=128)
        ;;
    net)
        read -r -a pcap_flags <<<"$(pkg-config --cflags --libs libpcap)"
        net=$root/engine-net
        build_target net-fuzzer NetTrackerFuzzer.cpp -I"$net" -I"$root/engine-common" "$net/CNetTracker.cpp" \
            "$net/CNetDecoder.cpp" "$net/CNetFragments.cpp" "$net/CNetTcpStreams.cpp" "$net/CNetSipMessage.cpp" \
            "$net/CNetPort.cpp" "$net/CNetDatagram.cpp" "$root/engine-common/CSimG711.cpp" \
            "$root/engine-common/CEnginePort.cpp" "${pcap_flags[@]}" "${xml_flags[@]}"
        run=("$build/net-fuzzer" -dict="$root/fuzz/sip.dict" -max_len=16384)
        ;;
    *)
        echo "fuzz: unknown target $target" >&2
        exit 2
        ;;
    esac
    inputs=("$root/fuzz/corpus/$target"/*)
    if [ "$replay" = 1 ]; then
        echo "fuzz: replaying ${#inputs[@]} inputs of $target"
        "${run[@]}" -runs=1 -timeout=10 -rss_limit_mb=2048 "${inputs[@]}"
        continue
    fi
    corpus="$build/corpus-$target"
    mkdir -p "$corpus"
    cp -n "${inputs[@]}" "$corpus/"
    parallel=()
    [ "$workers" -gt 1 ] && parallel=(-fork="$workers" -ignore_crashes=0)
    echo "fuzz: running $target for $seconds s"
    "${run[@]}" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$corpus"
done
