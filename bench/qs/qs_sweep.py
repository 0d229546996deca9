#!/usr/bin/env python3
# Parameter sweeps by interleaved rounds: each round runs qs_tune once per
# setting on both benchmark numbers of a size, so a machine whose load drifts
# shifts every setting alike; the per-number medians of processor time are
# printed. Pin it to one core.
#
#   taskset -c 4 bench/qs/qs_sweep.py DIGITS ROUNDS 'LABEL|FB BLOCKS LP SMALL SLACK [THREADS DOUBLE]|ENV=V,..|TOOL' ...
# An empty second field takes the table's row; the ENV field sets qs_tune's
# overrides (QS_TUNE_APRIMES, QS_TUNE_BUCKET, QS_TUNE_DLPEXP); TOOL defaults
# to build/release/bench/qs/qs_tune (so two builds can be compared).
import os
import re
import statistics
import subprocess
import sys

def main():
    if len(sys.argv) < 4:
        sys.exit("usage: qs_sweep.py DIGITS ROUNDS SETTING...")
    digits, rounds = sys.argv[1], int(sys.argv[2])
    default_tool = os.path.join(os.path.dirname(__file__), '..', '..', 'build', 'release', 'bench', 'qs', 'qs_tune')
    settings = []
    for setting in sys.argv[3:]:
        parts = setting.split('|') + ['', '', '']
        args = parts[1].split()
        if len(args) == 5:
            args.append('1')   # one thread
        env = dict(kv.split('=') for kv in parts[2].split(',') if kv)
        settings.append((parts[0], args, env, parts[3] or default_tool))
    cpu = {label: ([], []) for label, _, _, _ in settings}
    for _ in range(rounds):
        for label, args, env, tool in settings:
            out = subprocess.run([tool, digits, '2'] + args, env={**os.environ, **env},
                                 capture_output=True, text=True).stdout
            for line in out.splitlines():
                m = re.match(r'\d+#(\d) (\w+) [\d.]+s cpu ([\d.]+)s', line)
                if m:
                    if m.group(2) != 'ok':
                        print('no factor:', label, line)
                    cpu[label][int(m.group(1))].append(float(m.group(3)))
    for label, _, _, _ in settings:
        a, b = (statistics.median(v) if v else float('nan') for v in cpu[label])
        print(f"{digits} {label:24s} #0 {a:.3f}  #1 {b:.3f}  sum {a + b:.3f}")

if __name__ == '__main__':
    main()
