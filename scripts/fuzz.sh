#!/usr/bin/env bash
# Builds the fuzz targets of the configuration store with clang (libFuzzer and
# AddressSanitizer) in ./build-fuzz and runs each for the given number of
# seconds (default 60). Not part of the normal build or CI.
#   scripts/fuzz.sh [seconds] [target...]     targets: xml base32 engine-texts
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xml base32 engine-texts)

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer '-fsanitize=fuzzer,address,undefined'
       -fno-sanitize-recover=undefined -I"$root/src")
read -r -a qt_flags <<<"$(pkg-config --cflags --libs Qt6Core)"
read -r -a xml_flags <<<"$(pkg-config --cflags --libs tinyxml2)"

mkdir -p "$build"
build_target() {
    local name=$1 source=$2
    shift 2
    echo "fuzz: building $name"
    "$cxx" "${flags[@]}" "$root/fuzz/$source" "$@" -o "$build/$name"
}

for target in "${targets[@]}"; do
    corpus="$build/corpus-$target"
    mkdir -p "$corpus"
    case $target in
    xml)
        build_target xml-fuzzer XmlSettingsFuzzer.cpp "$root/src/config/CQvXMLSettings.cpp" \
            "$root/src/config/XmlSafeText.cpp" "${qt_flags[@]}" "${xml_flags[@]}"
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<profile version="1">\n    <section name="settings">\n        <SetupMode>true</SetupMode>\n        <EtherCard>3</EtherCard>\n    </section>\n</profile>\n' >"$corpus/seed-layout.xml"
        printf '\xef\xbb\xbf<p><section name="x"/><section name="settings"><K>42abc</K><E/></section></p>' >"$corpus/seed-bom.xml"
        run=("$build/xml-fuzzer" -dict="$root/fuzz/xml.dict" -max_len=8192)
        ;;
    base32)
        build_target base32-fuzzer Base32Fuzzer.cpp "$root/src/config/Base32.cpp" "$root/src/config/CAES.cpp" \
            "$root/src/config/CFieldCipher.cpp" -lcrypto
        printf 'YH2WWJ41J5ZJD59ZX49BD16YS6' >"$corpus/seed-field"
        printf '1kr66' >"$corpus/seed-lower"
        run=("$build/base32-fuzzer" -max_len=4096)
        ;;
    engine-texts)
        build_target engine-texts-fuzzer EngineTextsFuzzer.cpp "$root/src/pages/PhoneTexts.cpp" \
            "$root/src/config/XmlSafeText.cpp" "${qt_flags[@]}"
        printf '[fe80::1]:5060' >"$corpus/seed-ipv6"
        printf '10.0.0.5:5060' >"$corpus/seed-ipv4"
        printf '02:1a:2b:3c:4d:5e' >"$corpus/seed-mac"
        printf 'sip:\xff\xfe@pbx.example' >"$corpus/seed-uri"
        run=("$build/engine-texts-fuzzer" -max_len=128)
        ;;
    *)
        echo "fuzz: unknown target $target" >&2
        exit 2
        ;;
    esac
    echo "fuzz: running $target for $seconds s"
    "${run[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$corpus"
done
