# The application's version: 1 to 4 dot-separated numbers, as Windows and winget compare
# versions. Included by the build; scripts/empaquetar runs it first (cmake -P), handing the
# version over in the environment, since -D drops trailing blanks.
if(CMAKE_SCRIPT_MODE_FILE)
  set(TENDORA_VERSION "$ENV{TENDORA_VERSION}")
endif()
if(NOT TENDORA_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "versión no válida: \"${TENDORA_VERSION}\" (de 1 a 4 números separados por puntos, ej. 2.3.4)")
endif()
