#!/usr/bin/env bash
# The Windows tests run inside the Wine bench (scripts/banco-wine): a throwaway prefix with
# its links and small disks, a virtual display and one warm session. Outside it they would
# fail one by one for reasons far from the cause; this says in one line what to run instead.
if [ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] && [ -d "$WINEPREFIX/drive_c/pruebas-enlaces" ]; then
  exit 0
fi
echo "sin el banco de Wine; desde la raíz del árbol: source scripts/banco-wine && iniciar_banco \$PWD/build/windows/prefijo && ctest --preset windows; parar_banco" >&2
exit 1
