#!/usr/bin/env bash
# aliquot-cli --fast beside gp's sigma(n) - n loop, side by side in one run,
# medians of REPS runs each (default 3):
#   276 x 570 and 552 x 387 on one thread and on every core, against gp;
#   how far each gets from 276 in 120 s (every core);
#   276 x 120: --fast beside the engine's own stage;
#   the window in the fast mode (offscreen) beside the terminal on 276 x 570.
#   bench/cli/fast-beside-gp.sh BUILD_DIR [REPS]
set -uo pipefail
build=${1:?build dir}; reps=${2:-3}
cli=$build/cli/aliquot-cli; window=$build/bench/ui/window_fast_run
cores=$(nproc)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

seconds() {  # command...: wall seconds of one run, output to /dev/null
  local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{v[NR]=$1} END {printf "%.3f", (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
medians() {  # fn...: runs the functions (each prints seconds) in turn, reps
  local -A runs=(); local r f   # rounds, and prints their medians in order
  for ((r = 0; r < reps; ++r)); do for f in "$@"; do runs[$f]+="$("$f") "; done; done
  for f in "$@"; do printf "%s " "$(tr ' ' '\n' <<< "${runs[$f]}" | grep . | median)"; done; echo
}

gp_run() {  # start count
  echo "n=$1; for(i=2,$2,n=sigma(n)-n); print(n)" > "$work/run.gp"
  gp -q -s 2000000000 "$work/run.gp" < /dev/null
}

echo "machine: $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg); medians of $reps"
printf "%-28s %9s %9s %9s %9s %9s\n" run gp fast/1 ratio fast/all ratio
for job in "276 570" "552 387"; do
  set -- $job; start=$1; count=$2
  gp_job() { seconds gp_run "$start" "$count"; }
  one_job() { seconds "$cli" --fast --threads 1 "$start" "$count"; }
  all_job() { seconds "$cli" --fast "$start" "$count"; }
  read -r G F1 FA <<< "$(medians gp_job one_job all_job)"
  printf "%-28s %9s %9s %9.3f %9s %9.3f\n" "--fast $1 $2" "$G" "$F1" "$(echo "$F1 / $G" | bc -l)" "$FA" "$(echo "$FA / $G" | bc -l)"
done

# Same last term from both (checked once).
want=$(gp_run 276 570); got=$("$cli" --fast 276 570 | tail -1 | cut -f2)
[ "$want" = "$got" ] && echo "276 x 570: the same last term as gp" || echo "276 x 570: LAST TERMS DIFFER: gp $want, fast $got"

# 120 s from 276, every core, both at once (as the issue's comparison ran them).
echo "n=276; for(i=2,10^6,n=sigma(n)-n; write(\"$work/gp-reach\", i))" > "$work/reach.gp"
(timeout -s KILL 120 gp -q -s 2000000000 "$work/reach.gp" < /dev/null > /dev/null 2>&1 || true) &
timeout -s INT 120 "$cli" --fast 276 1000000 > "$work/fast-reach" 2>/dev/null
wait
# The last term line (an interrupted run ends with its abort lines).
last=$(grep -E $'^[0-9]+\t' "$work/fast-reach" | tail -1)
gpreach=$(tail -1 "$work/gp-reach"); fastreach=$(cut -f1 <<< "$last")
fastdigits=$(cut -f2 <<< "$last" | tr -d '\n' | wc -c)
echo "120 s from 276 (every core, beside gp): --fast term $fastreach ($fastdigits digits), gp term $gpreach"

# Short jobs: --fast beside the engine's own stage.
own_short() { seconds "$cli" 276 120; }
fast_short() { seconds "$cli" --fast 276 120; }
read -r O F <<< "$(medians own_short fast_short)"
printf "276 x 120: own stage %s s, --fast %s s, ratio %.3f\n" "$O" "$F" "$(echo "$F / $O" | bc -l)"

# The window in the fast mode beside the terminal.
if [ -x "$window" ]; then
  window_run() { "$window" 276 570 2>/dev/null | cut -f1; }
  terminal_run() { seconds "$cli" --fast 276 570; }
  read -r W T <<< "$(medians window_run terminal_run)"
  printf "window --fast 276 x 570 (offscreen): %s s, terminal %s s, ratio %.3f\n" "$W" "$T" "$(echo "$W / $T" | bc -l)"
fi
