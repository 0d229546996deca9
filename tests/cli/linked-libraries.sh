#!/usr/bin/env bash
# No program loads an outside arithmetic library: PARI and GMP are references
# for the tests and benchmarks only. The terminal front end (the first
# program named) also loads no Qt.
#   linked-libraries.sh CLI [PROGRAM...]
set -uo pipefail
cli=$1
status=0
for program in "$@"; do
  # grep reads all of ldd's output (no -q): quitting at the first match could
  # end ldd with SIGPIPE, which pipefail would report as "not found".
  if ! ldd "$program" >/dev/null 2>&1; then
    echo "FAIL: ldd cannot read $program" >&2; status=1
  elif ldd "$program" | grep -E 'lib(pari|gmp)[-a-z0-9]*\.so'; then
    echo "FAIL: $(basename "$program") loads an outside arithmetic library" >&2; status=1
  else
    echo "ok: $(basename "$program") loads neither PARI nor GMP"
  fi
done
if ldd "$cli" | grep -E 'libQt6' >/dev/null; then
  echo "FAIL: $(basename "$cli") loads Qt" >&2; status=1
else
  echo "ok: $(basename "$cli") loads no Qt"
fi
exit $status
