#!/usr/bin/env python3
# Two or more builds of qs_sieve_time alternated run by run on one core
# (A B A B ...), so a machine whose load drifts over minutes shifts them
# alike; prints each build's median processor time and the median of the
# per-round ratios to the first build. Pin it to one core.
#
#   taskset -c 4 bench/qs/qs_abab.py ROUNDS 'DIGITS INDEX AS' TOOL TOOL...
import re
import statistics
import subprocess
import sys

def main():
    if len(sys.argv) < 5:
        sys.exit("usage: qs_abab.py ROUNDS 'DIGITS INDEX AS' TOOL TOOL...")
    rounds, args, tools = int(sys.argv[1]), sys.argv[2].split(), sys.argv[3:]
    times = [[] for _ in tools]
    founds = [set() for _ in tools]
    for _ in range(rounds):
        for k, tool in enumerate(tools):
            out = subprocess.run([tool] + args, capture_output=True, text=True).stdout
            m = re.search(r'cpu ([\d.]+)s full=(\d+) partial=(\d+)', out)
            times[k].append(float(m.group(1)))
            founds[k].add((m.group(2), m.group(3)))
    for k, tool in enumerate(tools):
        ratio = statistics.median(t / b for t, b in zip(times[k], times[0]))
        print(f"{tool:40s} median {statistics.median(times[k]):.3f}s  ratio {ratio:.3f}  found {sorted(founds[k])}")

if __name__ == '__main__':
    main()
