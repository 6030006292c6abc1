#!/usr/bin/env bash
# A silent install loads none of the system DLLs that only the window needs: they are
# delay-loaded, and one call into them on the silent path would bring them back at start
# (under Wine user32 alone costs about a third of a bare process's start-up). Wine's
# loader names every DLL it loads.
# Usage: bibliotecas.sh TENDORA_SETUP_EXE DLL..., with the Wine environment already set.
set -euo pipefail

instalador=$1
shift
carpeta=$(mktemp -d)
trap 'rm -rf "$carpeta"' EXIT
destino="Z:${carpeta//\//\\}\\Tendora"  # Wine maps Z: to /

if ! WINEDEBUG=+loaddll wine "$instalador" /S "/D=$destino" >"$carpeta/salida.txt" 2>"$carpeta/cargas.txt" </dev/null; then
  cat "$carpeta/salida.txt" "$carpeta/cargas.txt"
  echo "bibliotecas.sh: la instalación silenciosa falló" >&2
  exit 1
fi
cargadas=$(sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' "$carpeta/cargas.txt" | sed 's/.*\\//' | tr 'A-Z' 'a-z' | sort -u)
# Without the loader's lines the check below would pass on nothing.
if ! grep -qx 'kernel32.dll' <<<"$cargadas"; then
  cat "$carpeta/cargas.txt"
  echo "bibliotecas.sh: el registro del cargador de Wine no nombra kernel32.dll" >&2
  exit 1
fi
fallos=0
for dll in "$@"; do
  if grep -qx "$dll.dll" <<<"$cargadas"; then
    echo "bibliotecas.sh: la instalación silenciosa cargó $dll.dll" >&2
    fallos=1
  fi
done
echo "cargadas:" $cargadas
exit $fallos
