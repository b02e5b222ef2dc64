#!/bin/sh
# Builds the readers' fuzz targets with clang in their own build folder and runs each for
# a while on its seeds. What a target finds lands in <build>/findings/<target>/.
#   fuzz/run.sh [seconds per target]      (default 60; FUZZ_TARGETS picks targets)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${BUILD_FUZZ:-build-fuzz}
jobs=${JOBS:-4}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "The fuzz targets need clang: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNOSTREL_BUILD_FUZZ=ON -DNOSTREL_BUILD_UI=OFF -DNOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

# The targets' files, in memory where the system offers it.
work=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/nostrel_fuzz_run.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
export NOSTREL_FUZZ_DIR="$work"

targets=${FUZZ_TARGETS:-"rnd_file_fuzz tri_file_fuzz bnd_file_fuzz backup_file_fuzz
    color_band_file_fuzz contour_files_fuzz stroke_font_fuzz settings_files_fuzz route_files_fuzz
    section_files_fuzz base_tin_fuzz level_list_fuzz lat_long_list_fuzz mesh_text_fuzz
    tunnel_development_fuzz odn_file_fuzz jdn_file_fuzz plan_odn_fuzz dxf_files_fuzz image_files_fuzz
    mesh_files_fuzz point_files_fuzz gpx_track_fuzz dem_xml_fuzz fgd_xml_fuzz"}
failed=""
broken=""
for t in $targets; do
    corpus="$build/corpus/$t"
    findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    # A target that cannot run its own seeds fuzzes nothing: that is a broken target, not
    # a finding, and it must not pass unnoticed.
    seeds="fuzz/corpus/$t"
    if [ ! -x "$build/fuzz/$t" ] || [ -z "$(ls -A "$seeds" 2>/dev/null)" ] ||
        ! "$build/fuzz/$t" -runs=0 -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/" "$seeds" \
            >"$findings/seeds.txt" 2>&1; then
        echo "!! $t cannot run its seeds ($seeds):" >&2
        tail -n 30 "$findings/seeds.txt" >&2 2>/dev/null || true
        broken="$broken $t"
        continue
    fi
    echo "== $t for $seconds s"
    # An input that takes ten seconds or four gigabytes is a finding, not a slow run.
    if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
        -print_final_stats=1 "$corpus" "fuzz/corpus/$t" >"$findings/log.txt" 2>&1; then
        failed="$failed $t"
        tail -n 30 "$findings/log.txt"
    fi
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$findings/log.txt" || true
done
if [ -n "$broken" ]; then
    echo "BROKEN TARGETS, not fuzzed:$broken (see $build/findings/<target>/seeds.txt)" >&2
fi
if [ -n "$failed" ]; then
    echo "Findings in:$failed (see $build/findings/)" >&2
fi
if [ -n "$broken" ] || [ -n "$failed" ]; then
    exit 1
fi
echo "No findings."
