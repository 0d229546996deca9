#!/usr/bin/env bash
# Set-up, build and start, or set-up, build and test, on Debian 12.
#   scripts/bootstrap.sh run    install what is missing, build, start the window
#   scripts/bootstrap.sh test   install what is missing, build twice (optimised,
#                               and with AddressSanitizer + UBSan), run every test;
#                               then the tests labelled threads under ThreadSanitizer
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

# Build: compiler, CMake, Qt 6 (with its SVG module for aliquot-plot); no
# program links an outside arithmetic library. Tests and benchmarks:
# GoogleTest, Google Benchmark, GMP, PARI (with gp) and GMP-ECM as the
# references, valgrind, clang's libFuzzer, and the Debian packaging tools for
# the package check.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
          libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev libpari-dev pari-gp libecm-dev
          valgrind clang libclang-rt-14-dev dpkg-dev desktop-file-utils)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {  # build-dir, cmake options..., [--target name...]
  local dir=$1; shift
  local opts=() targets=()
  while [ $# -gt 0 ] && [ "$1" != --target ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; targets=(--target "$@"); }
  cmake -S . -B "$dir" -G Ninja "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

install_missing

case "$mode" in
  run)
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release --target aliquot-window aliquot-cli
    exec build/release/ui/aliquot
    ;;
  test)
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release
    (cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")
    # The Debian package installed and run for real, and the fuzz targets run.
    bash scripts/ci-extra.sh
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALIQUOT_SANITIZE=ON -DALIQUOT_BUILD_BENCH=OFF
    (cd build/asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs" -LE slow)
    # Only what the threaded tests need, built with ThreadSanitizer.
    configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALIQUOT_SANITIZE_THREAD=ON \
      -DALIQUOT_BUILD_BENCH=OFF -DALIQUOT_BUILD_WINDOW=OFF --target threaded-tests
    (cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
       ctest --output-on-failure -j "$jobs" -L threads)
    ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
