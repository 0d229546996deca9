#!/usr/bin/env bash
# PARI and GMP belong to aliquot-cli alone (its --fast stage): the window
# program must not load them, and the terminal front end must.
#   linked-libraries.sh CLI [WINDOW]
set -uo pipefail
cli=$1 window=${2:-}
status=0
outside='lib(pari|gmp)\.so'
if [ -n "$window" ]; then
  if ldd "$window" | grep -E "$outside"; then
    echo "FAIL: the window program loads an outside arithmetic library" >&2; status=1
  else
    echo "ok: $(basename "$window") loads neither PARI nor GMP"
  fi
fi
for lib in libpari libgmp; do
  # grep reads all of ldd's output (no -q): quitting at the first match could
  # end ldd with SIGPIPE, which pipefail would report as "not found".
  if ldd "$cli" | grep -E "$lib[-a-z]*\.so" >/dev/null; then echo "ok: $(basename "$cli") loads $lib"
  else echo "FAIL: $(basename "$cli") does not load $lib" >&2; status=1; fi
done
exit $status
