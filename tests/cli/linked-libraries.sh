#!/usr/bin/env bash
# PARI and GMP belong to aliquot-cli alone (its --fast stage): the window
# program and the plot program must not load them, and the terminal front end
# must; the terminal front end loads no Qt.
#   linked-libraries.sh CLI [WINDOW [PLOT]]
set -uo pipefail
cli=$1
status=0
outside='lib(pari|gmp)\.so'
for program in "${@:2}"; do
  if ldd "$program" | grep -E "$outside"; then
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
for lib in libpari libgmp; do
  # grep reads all of ldd's output (no -q): quitting at the first match could
  # end ldd with SIGPIPE, which pipefail would report as "not found".
  if ldd "$cli" | grep -E "$lib[-a-z]*\.so" >/dev/null; then echo "ok: $(basename "$cli") loads $lib"
  else echo "FAIL: $(basename "$cli") does not load $lib" >&2; status=1; fi
done
exit $status
