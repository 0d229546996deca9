#!/usr/bin/env bash
# The checks that need more than ctest: the Debian package built and checked,
# and the fuzz targets (the decimal reader, the integer unit against GMP, the
# .elf reader)
# under libFuzzer. Called from the test command after
# the optimised build exists (it builds one if not).
#
#   scripts/ci-extra.sh [package] [fuzz]     (both when none is named)
#
# Needs the Debian packages: dpkg-dev (dpkg-shlibdeps, for the package's
# dependencies), desktop-file-utils, clang, libclang-rt-14-dev (libFuzzer).
#
# The package step leaves the machine alone: it extracts the .deb into a
# scratch root under the build folder, runs the programs from there, checks
# the desktop entry and asks apt (simulating only) whether the declared
# dependencies can be installed. Only where CI=true (a throwaway CI machine)
# does it also install the package into /usr for real, run it from there and
# purge it again; that part needs root or sudo and refuses to touch an
# already installed package named aliquot.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
jobs=$(nproc 2>/dev/null || echo 2)
release=${ALIQUOT_RELEASE_DIR:-build/release}
fuzzdir=${ALIQUOT_FUZZ_DIR:-build/fuzz}
fuzz_seconds=${ALIQUOT_FUZZ_SECONDS:-60}
data=$here/tests/data
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(package fuzz)

passed=0 failed=0
sudo=()
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=(sudo)

# Runs the package's programs found under prefix ($1, "" for the real /usr)
# and checks their output and files. Returns non-zero on any fault.
check_installed_tree() {
  local root=$1 ok=0 out status=0
  local bin=$root/usr/bin share=$root/usr/share
  out=$(mktemp)
  "$bin/aliquot-cli" 276 10 >"$out" 2>/dev/null
  if diff -u <(head -n 10 "$data/aliquot-276.tsv") "$out"; then
    echo "package: $bin/aliquot-cli 276 10 matches the reference"
  else
    echo "package: $bin/aliquot-cli output differs" >&2; ok=1
  fi
  # The plot program draws a file the terminal front end wrote, as PNG and SVG.
  "$bin/aliquot-cli" --elf 276 40 >"$out" 2>/dev/null
  local picture
  for picture in png svg; do
    rm -f "$out.$picture"
    if "$bin/aliquot-plot" "$out" -o "$out.$picture" && [ -s "$out.$picture" ]; then
      echo "package: $bin/aliquot-plot wrote a $picture"
    else
      echo "package: $bin/aliquot-plot failed on $picture" >&2; ok=1
    fi
  done
  if ! head -c 8 "$out.png" | cmp -s - <(printf '\x89PNG\r\n\x1a\n'); then
    echo "package: aliquot-plot's PNG lacks the PNG signature" >&2; ok=1
  fi
  if ! grep -q '<svg' "$out.svg"; then echo "package: aliquot-plot's SVG is no SVG" >&2; ok=1; fi
  rm -f "$out" "$out.png" "$out.svg"
  # The window starts and stays up (timeout's 124) rather than dying at load.
  QT_QPA_PLATFORM=offscreen timeout 3 "$bin/aliquot" >/dev/null 2>&1 || status=$?
  if [ "$status" -eq 124 ]; then echo "package: $bin/aliquot starts"
  else echo "package: $bin/aliquot ended with status $status at start" >&2; ok=1; fi
  for f in "$share/applications/aliquot.desktop" "$share/icons/hicolor/scalable/apps/aliquot.svg"; do
    [ -f "$f" ] || { echo "package: $f missing" >&2; ok=1; }
  done
  if command -v desktop-file-validate >/dev/null; then
    if desktop-file-validate "$share/applications/aliquot.desktop"; then echo "package: desktop entry valid"
    else ok=1; fi
  else
    echo "package: desktop-file-validate not installed; desktop entry not validated" >&2; ok=1
  fi
  return $ok
}

# Each package in a Depends field ("a (>= 1), b | c") can be installed here:
# apt-get --simulate resolves them without changing anything.
check_dependencies() {
  local depends=$1 names=()
  local IFS=','
  for item in $depends; do
    item=${item%%|*}; item=${item%%(*}; item=$(echo "$item" | tr -d ' ')
    [ -n "$item" ] && names+=("$item")
  done
  unset IFS
  if apt-get install --simulate -qq "${names[@]}" >/dev/null 2>&1; then
    echo "package: dependencies resolvable: ${names[*]}"
  else
    echo "package: dependencies not installable: ${names[*]}" >&2; return 1
  fi
}

package_step() {
  cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$release" -j "$jobs" --target aliquot-cli aliquot-window aliquot-plot
  rm -f "$release"/aliquot_*.deb
  (cd "$release" && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls "$here/$release"/aliquot_*.deb)
  echo "package: built $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Depends
  check_dependencies "$(dpkg-deb --field "$deb" Depends)"

  # The package's own files, from a scratch root: nothing leaves the build folder.
  local root=$here/$release/package-root
  rm -rf "$root"
  dpkg-deb -x "$deb" "$root"
  check_installed_tree "$root"

  if [ "${CI:-}" != true ]; then
    echo "package: not installed into /usr (that check runs only where CI=true)"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ] && [ ${#sudo[@]} -eq 0 ]; then
    echo "package: needs root or sudo to install" >&2; return 1
  fi
  if dpkg-query -W -f='${Status}' aliquot 2>/dev/null | grep -q 'install ok installed'; then
    echo "package: a package named aliquot is already installed; not touching it" >&2; return 1
  fi
  # Each step runs in its own subshell, so this also fires when a command fails.
  trap '"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq aliquot >/dev/null 2>&1 || true' EXIT
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  local ok=0
  check_installed_tree "" || ok=1
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq aliquot >/dev/null
  if [ -e /usr/bin/aliquot-cli ] || [ -e /usr/bin/aliquot ] || [ -e /usr/bin/aliquot-plot ]; then
    echo "package: files left behind after removal" >&2; ok=1
  else
    echo "package: removed again"
  fi
  return $ok
}

# The fuzz targets: binary name (a target of fuzz/CMakeLists.txt), its seed
# folder under fuzz/corpus, and the longest input it is given. They run side
# by side, each for fuzz_seconds; add a target by adding a line here.
fuzz_targets=(
  "fuzz_decimal decimal 2000"     # the decimal reader
  "fuzz_bigarith bigarith 4096"   # every integer operation against GMP
  "fuzz_elf elf 4096"             # the .elf reader and its check
)

# Runs one target ($1 binary, $2 seeds, $3 max_len) into $fuzzdir/$1/;
# returns libFuzzer's status.
fuzz_one() {
  local name=$1 seeds=$2 maxlen=$3 out=$fuzzdir/$1 status=0
  # New inputs go to a scratch corpus; the committed seeds are only read.
  rm -rf "$out"
  mkdir -p "$out/corpus-work" "$out/artifacts"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzzdir/fuzz/$name" -max_total_time="$fuzz_seconds" -max_len="$maxlen" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/artifacts/" \
      "$out/corpus-work" "fuzz/corpus/$seeds" >"$out/fuzz.log" 2>&1 || status=$?
  return $status
}

fuzz_step() {
  command -v clang++ >/dev/null || { echo "fuzz: clang++ not installed" >&2; return 1; }
  cmake -S . -B "$fuzzdir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DALIQUOT_BUILD_FUZZ=ON -DALIQUOT_SANITIZE=ON -DALIQUOT_BUILD_WINDOW=OFF \
        -DALIQUOT_BUILD_TESTS=OFF -DALIQUOT_BUILD_BENCH=OFF >/dev/null
  local names=() pids=() entry name seeds maxlen
  for entry in "${fuzz_targets[@]}"; do
    read -r name seeds maxlen <<<"$entry"
    names+=("$name")
  done
  cmake --build "$fuzzdir" -j "$jobs" --target "${names[@]}"
  for entry in "${fuzz_targets[@]}"; do
    read -r name seeds maxlen <<<"$entry"
    fuzz_one "$name" "$seeds" "$maxlen" &
    pids+=($!)
  done
  local i ok=0 status
  for i in "${!names[@]}"; do
    name=${names[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    echo "fuzz: $name"
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$fuzzdir/$name/fuzz.log" || true
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$fuzzdir/$name/fuzz.log" >&2
      for a in "$fuzzdir/$name"/artifacts/*; do
        if [ -f "$a" ]; then echo "fuzz: $name input $(basename "$a"): $(base64 -w0 "$a")" >&2; fi
      done
      ok=1
    else
      echo "fuzz: $name clean for ${fuzz_seconds}s"
    fi
  done
  return $ok
}

for step in "${steps[@]}"; do
  case "$step" in
    package|fuzz)
      # A subshell outside any condition, so that set -e stops the step at its
      # first failing command.
      set +e
      (set -e; "${step}_step")
      status=$?
      set -e
      if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "ci-extra: $step FAILED" >&2; fi ;;
    *) echo "usage: $0 [package] [fuzz]" >&2; exit 2 ;;
  esac
done
echo "ci-extra: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
