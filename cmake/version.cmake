# The application's version: 1 to 4 dot-separated numbers, as Windows and winget compare
# versions. Included by the build; scripts/empaquetar runs it (cmake -P) before building.
if(NOT TENDORA_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "versión no válida: \"${TENDORA_VERSION}\" (de 1 a 4 números separados por puntos, ej. 2.3.4)")
endif()
