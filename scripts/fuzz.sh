#!/usr/bin/env bash
# Builds the three fuzzers (clang with AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# them side by side, each for SECONDS (default 60), from the project's own songs and sources and
# the corpus of earlier runs (kept in build-fuzz/corpus).
#   bash scripts/fuzz.sh [SECONDS]   fuzz; a fault stops its fuzzer, and the run fails naming the
#                                    input, which then belongs in tests/fuzz/regressions/KIND/
#   bash scripts/fuzz.sh coverage    line coverage of each reader over that corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-60}
targets=(image:song_image midi:midi_file source:song_source)

configure() {  # BUILD_DIR, extra options
    local build=$1
    shift
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVESPERINE_FUZZ=ON -DVESPERINE_TESTS=OFF -DVESPERINE_APP=OFF -DVESPERINE_ALSA=OFF \
        -DVESPERINE_WERROR=ON "$@" >/dev/null
    ninja -C "$build" song_image_fuzzer midi_file_fuzzer song_source_fuzzer make_fuzz_seeds
}

build="$here/build-fuzz"
if [ "$mode" = coverage ]; then
    cov="$here/build-fuzz-coverage"
    configure "$cov" -DVESPERINE_FUZZ_COVERAGE=ON
    rm -rf "$cov/profiles"
    mkdir -p "$cov/profiles"
    for t in "${targets[@]}"; do
        kind=${t%%:*} name=${t##*:}
        dirs=("$here/tests/fuzz/regressions/$kind")
        for d in "$build/corpus/$kind" "$build/seeds/$kind"; do [ -d "$d" ] && dirs+=("$d"); done
        LLVM_PROFILE_FILE="$cov/profiles/$kind.profraw" "$cov/${name}_fuzzer" -runs=0 "${dirs[@]}" \
            >"$cov/profiles/$kind.log" 2>&1
        llvm-profdata-14 merge -o "$cov/profiles/$kind.profdata" "$cov/profiles/$kind.profraw"
    done
    report() {  # FUZZER PROFILE FILES...
        local fuzzer=$1 profile=$2
        shift 2
        llvm-cov-14 report "$cov/${fuzzer}_fuzzer" -instr-profile "$cov/profiles/$profile.profdata" \
            "${@/#/$here/}" | sed "s|$here/||"
    }
    echo "== song image"; report song_image image player/song_image.cpp player/sequencer.cpp \
        player/song_player.cpp tools/songwrite/song_decoder.cpp
    echo "== MIDI file"; report midi_file midi tools/songsource/midi_file.cpp
    echo "== song source"; report song_source source tools/songsource/{song_source,yaml_reader,sound_reader,timeline,track_reader,note_notation}.cpp
    exit 0
fi

configure "$build"
rm -rf "$build/seeds"
mkdir -p "$build"/seeds/{image,midi,source}
"$build/make_fuzz_seeds" "$here" "$build/seeds"

pids=()
for t in "${targets[@]}"; do
    kind=${t%%:*} name=${t##*:}
    mkdir -p "$build/corpus/$kind" "$build/findings/$kind"
    dict=()
    [ -f "$here/tests/fuzz/$kind.dict" ] && dict=(-dict="$here/tests/fuzz/$kind.dict")
    # -timeout: an input that takes longer is a hang; -rss_limit_mb: one that takes more grows unbounded.
    "$build/${name}_fuzzer" -max_total_time="$mode" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        "${dict[@]}" -artifact_prefix="$build/findings/$kind/" \
        "$build/corpus/$kind" "$build/seeds/$kind" "$here/tests/fuzz/regressions/$kind" \
        >"$build/$kind.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    kind=${targets[$i]%%:*}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$kind.log")
        speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$kind.log")
        cover=$(grep -o 'cov: [0-9]*' "$build/$kind.log" | tail -1)
        echo "fuzz $kind: $runs runs, $speed per second, $cover edges, no fault"
    else
        failed=1
        echo "fuzz $kind: FAULT; the input is in build-fuzz/findings/$kind/ (keep it in tests/fuzz/regressions/$kind/)"
        grep -A30 -m1 -E 'ERROR|runtime error|==[0-9]+==|terminate' "$build/$kind.log" || tail -40 "$build/$kind.log"
    fi
done
exit $failed
