# Third-party inputs of the Windows build that Debian does not ship for mingw: the codecs,
# the web view's SDK header and the page's typeface. Each is made once into this build tree
# by its script in scripts/internos, which does nothing (and touches no network) while its
# output is current, so configuring again costs little.
set(TENDORA_TERCEROS ${CMAKE_BINARY_DIR}/terceros)

function(preparar_tercero script)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/internos/${script} ${ARGN} RESULT_VARIABLE estado)
  if(NOT estado EQUAL 0)
    message(FATAL_ERROR "scripts/internos/${script} falló; si falta algo, ejecuta bash scripts/dependencias (como root) y configura otra vez")
  endif()
endfunction()

set(CODECS_MINGW ${TENDORA_TERCEROS}/codecs-mingw)
preparar_tercero(codecs-mingw ${CODECS_MINGW})
set(WEBVIEW2_SDK ${TENDORA_TERCEROS}/webview2/include)
preparar_tercero(webview2-sdk ${TENDORA_TERCEROS}/webview2)
# The lockfile stays in setup/fuentes; the packages land here.
set(FUENTES_NPM ${TENDORA_TERCEROS}/fuentes/node_modules/@fontsource/archivo/files)
preparar_tercero(npm-fijado ${PROJECT_SOURCE_DIR}/setup/fuentes ${TENDORA_TERCEROS}/fuentes --ignore-scripts)
