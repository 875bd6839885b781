#!/bin/sh
# Set-up, build and run in one place.
#   ./make.sh run    install what is missing, build, run the main job
#   ./make.sh test   install what is missing, build, run every test
#   ./make.sh asan   the same tests in a build with AddressSanitizer and UBSan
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

main_job() {
  ./build/bin/platcheck
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build build ;;
  run) deps; build build; main_job ;;
  test) deps; build build; runtests build ;;
  asan)
    deps
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DQ_SANITIZE=ON -DQ_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 runtests build-asan
    ;;
  *) echo "usage: $0 run|test|asan|deps|build" >&2; exit 2 ;;
esac
