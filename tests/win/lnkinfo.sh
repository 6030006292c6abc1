#!/usr/bin/env bash
# The desktop shortcut as an independent reader sees it: the Windows test
# Accesos.EscritoParaElLectorExterno writes it below a folder chosen here, and lnkinfo
# (liblnk-utils) reads the file from the Linux side.
# Usage: lnkinfo.sh PRUEBAS_WINDOWS_EXE, with the Wine environment already set.
set -euo pipefail
export LC_ALL=C.UTF-8  # Wine's file names and lnkinfo's output both in UTF-8

pruebas=$1
carpeta=$(mktemp -d)
trap 'rm -rf "$carpeta"' EXIT
base="Z:${carpeta//\//\\}"  # Wine maps Z: to /
instalacion="$base\\Año Ñandú"  # the install folder the test makes there
acceso="$carpeta/Escritorio/Tendora.lnk"

if ! TENDORA_LECTOR="$base" wine "$pruebas" --gtest_filter=Accesos.EscritoParaElLectorExterno \
    >"$carpeta/salida.txt" 2>&1 </dev/null; then
  cat "$carpeta/salida.txt"
  echo "lnkinfo.sh: la prueba que escribe el acceso falló" >&2
  exit 1
fi
if [ ! -f "$acceso" ]; then
  cat "$carpeta/salida.txt"
  echo "lnkinfo.sh: no hay acceso en $acceso" >&2
  exit 1
fi

informe=$(lnkinfo "$acceso")
fallos=0
comprobar() {
  local campo=$1 esperado=$2 visto
  visto=$(sed -n "s/^[[:space:]]*$campo[[:space:]]*: //p" <<<"$informe" | head -n 1)
  if [ "$visto" != "$esperado" ]; then
    echo "lnkinfo.sh: $campo es '$visto', se esperaba '$esperado'" >&2
    fallos=1
  fi
}
comprobar "Local path" "$instalacion\\Tendora.exe"
comprobar "Working directory" "$instalacion"
comprobar "Description" "El Punto de Venta que trabaja contigo"
comprobar "Icon location" "$instalacion\\Tendora.exe"
comprobar "Icon index" "0"
if [ "$fallos" -ne 0 ]; then
  echo "$informe"
  exit 1
fi
echo "lnkinfo.sh: acceso leído por lnkinfo como se esperaba"
