#!/usr/bin/env bash
# One whole run of aliquot-cli under a memory checker; fails on a leak, on a
# memory error, or when the run does not end the way the scenario says.
#
#   memcheck.sh valgrind|sanitizer CLI SCENARIO [REFERENCE.tsv]
#
# valgrind:  the program runs under valgrind memcheck (an uninstrumented build).
# sanitizer: the program is an AddressSanitizer build; LeakSanitizer checks at exit.
#
# Scenarios:
#   normal       276, 30 terms, compared with the reference sequence
#   abort        a 39-digit product of two 20-digit primes: the factor search
#                cannot finish, so Ctrl-C (SIGINT) arrives while it runs and
#                must end the run with the abort lines and the status 130
#   fast         276, 30 terms with --fast --divisors (the fast plan's curves
#                and sieve on their worker pools), the terms compared with the
#                reference sequence
#   fast-abort   --fast on a 79-digit product of two primes: Ctrl-C arrives
#                while the plan works on it, which must end the run with the
#                abort lines and the status 130, every worker joined
#   fast-full    --fast 276 with standard output on /dev/full: the write
#                error, status 1
#   fast-pipe    --fast 276 into a pipe that is closed after two lines: the
#                program ends by SIGPIPE (status 141) with no worker running
#                (LeakSanitizer cannot check a process a signal ends; valgrind
#                can)
#   count-error  a count that is not an integer: no line, the error, status 2
#   start-error  a start text that is not an integer: the start line, the
#                error from inside the run, status 2
set -uo pipefail

mode=$1 cli=$2 scenario=$3 reference=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A checker error must not look like any of the program's own statuses (0, 1, 2, 130).
checker_status=99
case "$mode" in
  valgrind)
    runner=(valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible
            --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=$checker_status
            --log-file="$work/checker.log")
    ;;
  sanitizer)
    runner=()
    export ASAN_OPTIONS="detect_leaks=1:exitcode=$checker_status:log_path=$work/checker.log"
    export LSAN_OPTIONS="exitcode=$checker_status"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=$checker_status"
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

fail() {
  echo "FAIL ($scenario): $*" >&2
  echo "--- stdout"; cat "$work/out" 2>/dev/null
  echo "--- stderr"; cat "$work/err" 2>/dev/null
  echo "--- checker"; cat "$work"/checker.log* 2>/dev/null
  exit 1
}

expect_lines() {  # expected-file
  diff -u "$1" "$work/out" >"$work/diff" || { cat "$work/diff"; fail "output differs"; }
}

checker_clean() {
  # valgrind with --quiet writes only errors; a sanitizer writes log_path.* files only on a report.
  if compgen -G "$work/checker.log*" >/dev/null && [ -s "$(ls "$work"/checker.log* | head -1)" ]; then
    fail "memory checker reported"
  fi
}

run() {  # arguments...
  "${runner[@]}" "$cli" "$@" >"$work/out" 2>"$work/err" </dev/null
}

hard=300000000000000001940000000000000002091   # 10000000000000000051 * 30000000000000000041
# 1000000000000000000000000000000000000003 * 3000000000000000000000000000000000000037
hard79=3000000000000000000000000000000000000046000000000000000000000000000000000000111

wait_for_line() {  # pattern pid what
  for _ in $(seq 1 1200); do
    grep -q "$1" "$work/err" && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$1" "$work/err" || { kill -KILL "$2" 2>/dev/null; wait "$2"; fail "$3"; }
}

case "$scenario" in
  normal)
    run -- 276 30; status=$?
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    head -n 30 "$reference" >"$work/expected"
    expect_lines "$work/expected"
    ;;
  abort)
    "${runner[@]}" "$cli" --progress -- "$hard" 5 >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    # A progress line (the rho stage) proves the search is under way; under valgrind the
    # first one takes a while.
    for _ in $(seq 1 1200); do
      grep -q ': rho batch ' "$work/err" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    grep -q ': rho batch ' "$work/err" || { kill -KILL "$pid" 2>/dev/null; wait "$pid"; fail "the factor search never reported progress"; }
    kill -INT "$pid"
    wait "$pid"; status=$?
    [ "$status" -eq 130 ] || fail "status $status after Ctrl-C, expected 130"
    printf '1\t%s\nAbbruch\nRestzahl = %s\n' "$hard" "$hard" >"$work/expected"
    expect_lines "$work/expected"
    ;;
  fast)
    run --fast --divisors -- 276 30; status=$?
    [ "$status" -eq 0 ] || fail "status $status, expected 0"
    head -n 30 "$reference" >"$work/expected"
    grep -v '^Primteiler ' "$work/out" >"$work/terms"
    diff -u "$work/expected" "$work/terms" || fail "terms differ"
    ;;
  fast-abort)
    "${runner[@]}" "$cli" --fast --progress -- "$hard79" 5 >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    wait_for_line '79-digit piece: ' "$pid" "the fast plan never started"
    sleep 0.5
    kill -INT "$pid"
    wait "$pid"; status=$?
    [ "$status" -eq 130 ] || fail "status $status after Ctrl-C, expected 130"
    printf '1\t%s\nAbbruch\nRestzahl = %s\n' "$hard79" "$hard79" >"$work/expected"
    expect_lines "$work/expected"
    ;;
  fast-full)
    "${runner[@]}" "$cli" --fast -- 276 200 >/dev/full 2>"$work/err" </dev/null; status=$?
    [ "$status" -eq 1 ] || fail "status $status, expected 1"
    grep -qx "aliquot-cli: write error: No space left on device" "$work/err" || fail "no write error"
    ;;
  fast-pipe)
    { "${runner[@]}" "$cli" --fast -- 276 520 2>"$work/err" </dev/null; echo $? >"$work/status"; } | head -n 2 >"$work/out"
    status=$(cat "$work/status")
    [ "$status" -eq 141 ] || fail "status $status, expected 141 (SIGPIPE)"
    printf '1\t276\n2\t396\n' >"$work/expected"
    expect_lines "$work/expected"
    ;;
  count-error)
    run -- 276 abc; status=$?
    [ "$status" -eq 2 ] || fail "status $status, expected 2"
    : >"$work/expected"
    expect_lines "$work/expected"
    grep -qx "aliquot-cli: 'abc' is not a valid integer value" "$work/err" || fail "no conversion error"
    ;;
  start-error)
    run -- 12a4 5; status=$?
    [ "$status" -eq 2 ] || fail "status $status, expected 2"
    printf '1\t12a4\n' >"$work/expected"
    expect_lines "$work/expected"
    grep -qx "aliquot-cli: '12a4' is not a valid integer value" "$work/err" || fail "no conversion error"
    ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
checker_clean
echo "ok: $scenario under $mode"
