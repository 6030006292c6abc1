# Delay-import libraries: the system DLLs that only the window needs are loaded on the
# first call into them, not at start, so a silent run never pays for them (under Wine
# user32 alone brings gdi32, imm32 and win32u with it). bcrypt too: a silent run calls it
# only to hash the payload on a processor without SHA instructions. Each `diferida_<dll>`
# is linked instead of the plain name; the plain import libraries that the toolchain adds
# at the end of every link then find nothing left to resolve.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(DLLTOOL_MINGW NAMES x86_64-w64-mingw32-dlltool REQUIRED)
find_program(NM_MINGW NAMES x86_64-w64-mingw32-nm REQUIRED)

function(importacion_diferida dll)
  find_library(IMPORTACION_${dll} NAMES ${dll} REQUIRED)
  set(salida ${CMAKE_BINARY_DIR}/diferidas/lib${dll}-diferida.a)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/diferidas)
  add_custom_command(
    OUTPUT ${salida}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/internos/hacer-diferida ${NM_MINGW} ${DLLTOOL_MINGW}
            ${IMPORTACION_${dll}} ${dll}.dll ${salida}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/internos/hacer-diferida ${IMPORTACION_${dll}}
    COMMENT "Importación diferida de ${dll}.dll"
    VERBATIM)
  add_custom_target(diferida_${dll}_a DEPENDS ${salida})
  add_library(diferida_${dll} INTERFACE)
  target_link_libraries(diferida_${dll} INTERFACE ${salida})
  add_dependencies(diferida_${dll} diferida_${dll}_a)
endfunction()

set(DLL_DIFERIDAS user32 gdi32 ole32 shell32 dwmapi shcore ws2_32 bcrypt)
foreach(dll ${DLL_DIFERIDAS})
  importacion_diferida(${dll})
endforeach()
