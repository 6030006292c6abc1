# The application's version: 1 to 4 dot-separated numbers, as Windows and winget compare
# versions. Included by the build; scripts/internos/envio checks the same rule before cmake is
# installed, and its tests run this file (cmake -P, the version in the environment, since -D
# drops trailing blanks) on the same cases.
if(CMAKE_SCRIPT_MODE_FILE)
  set(TENDORA_VERSION "$ENV{TENDORA_VERSION}")
endif()
if(NOT TENDORA_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "versión no válida: \"${TENDORA_VERSION}\" (de 1 a 4 números separados por puntos, ej. 2.3.4)")
endif()
