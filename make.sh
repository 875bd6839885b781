#!/bin/sh
# Set-up, build and run in one place.
#   ./make.sh run    install what is missing, build, run the main job
#   ./make.sh test   install what is missing, build, run every test
#   ./make.sh asan   the same tests in a build with AddressSanitizer and UBSan
#   ./make.sh fuzz   the fuzz targets (clang, libFuzzer) for about a minute each
#   ./make.sh deps   only install the Debian packages the build needs
#   ./make.sh build  only configure and build
set -eu
cd "$(dirname "$0")"

# Debian packages the build needs (README, "Dependencies", says why each is there).
PACKAGES="
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfluidsynth-dev timgm6mb-soundfont libasound2-dev
  libpng-dev libjpeg-dev libgif-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev
  fonts-liberation fonts-ipafont-gothic fonts-ipafont-mincho
  lilypond-fonts fonts-liberation2 python3-fonttools
  nlohmann-json3-dev libpoppler-glib-dev
  libcurl4-openssl-dev
  xdg-utils
  clang libclang-rt-14-dev
"

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}
[ "$JOBS" -gt 8 ] && JOBS=8

deps() {
  missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
}

# build <dir> <cmake options...>
build() {
  dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_OPTIONS:-} "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

runtests() {
  ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 600
}

# fuzz: builds the fuzz targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS (60): the score reader over seeds that qdf writes, the RIFF
# reader over seeds that wave_seeds writes, the accompaniment pattern file
# over seeds that make_acc writes.
fuzz() {
  dir=build-fuzz
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_OPTIONS:-} \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    -DQ_FUZZ=ON -DQ_BUILD_TESTS=OFF -DQ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$JOBS" --target score_fuzz qdf wave_fuzz wave_seeds acc_fuzz make_acc
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

  seeds="$dir/seeds/score"
  mkdir -p "$seeds" "$dir/corpus/score"
  for v in 4.04 4.0 1.81 1.8 1.72 1.71 1.7 1.5; do
    "$dir/bin/qdf" sample "$seeds/compact-$v.qdf" --compact --version "$v"
  done
  "$dir/bin/qdf" sample "$seeds/rich.qdf"
  fuzz_one score_fuzz score

  mkdir -p "$dir/seeds/wave" "$dir/corpus/wave"
  "$dir/bin/wave_seeds" "$dir/seeds/wave"
  fuzz_one wave_fuzz wave -max_len=4096

  mkdir -p "$dir/seeds/acc" "$dir/corpus/acc"
  "$dir/bin/make_acc" --seeds "$dir/seeds/acc"
  fuzz_one acc_fuzz acc -max_len=16384
}

# fuzz_one <target> <corpus name> [libFuzzer options...]
fuzz_one() {
  target=$1; name=$2; shift 2
  "$dir/bin/$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$@" "$dir/corpus/$name" "$dir/seeds/$name"
}

# The main job: the rich sample score written with qdf and its summary; then
# a short piano piece, its first page as the score view paints it, and its
# playing.
main_job() {
  ./build/bin/qdf sample build/sample.qdf
  ./build/bin/qdf info build/sample.qdf
  ./build/bin/qdf demo build/demo.qdf
  ./build/bin/qview --page 1 --out build/demo-page1.png build/demo.qdf
  echo "first page: $(pwd)/build/demo-page1.png"
  # Plays the piece through the MIDI manager in real time (about 25 s) into a WAV file.
  ./build/bin/qplay --wav build/demo.wav build/demo.qdf
  echo "played: $(pwd)/build/demo.wav"
  # The control as a host page drives it: load the piece, play four seconds, stop, picture.
  ./build/bin/qhost --png build/demo-control.png Src=build/demo.qdf wait Play wait=4000 Stop
  echo "control: $(pwd)/build/demo-control.png"
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build build ;;
  run) deps; build build; main_job ;;
  test) deps; build build; runtests build ;;
  asan)
    deps
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQ_SANITIZE=ON -DQ_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(pwd)/.lsan.supp \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 runtests build-asan
    ;;
  fuzz) deps; fuzz ;;
  *) echo "usage: $0 run|test|asan|fuzz|deps|build" >&2; exit 2 ;;
esac
