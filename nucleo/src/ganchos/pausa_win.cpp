/*
 * Lets a test stop the program at a named step: it creates an agreed file as a signal, then waits
 * for good or until the test removes that file. Without the build switch the hook does nothing.
 */
#include "ganchos/pausa.hpp"

#ifdef TENDORA_GANCHOS_PRUEBA
#include <optional>
#include <string>

#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#endif

namespace tendora {

#ifdef TENDORA_GANCHOS_PRUEBA
void pausa_de_prueba(std::string_view paso) {
    static const std::optional<std::string> pedida = leer_variable("TENDORA_PAUSA_PRUEBA");
    if (!pedida) return;
    const std::size_t barra = pedida->find('|');
    if (barra == std::string::npos) return;
    // Several steps, separated by commas, each pausing in turn.
    const std::string pasos = "," + pedida->substr(0, barra) + ",";
    // The added commas let only whole names match: "b" is found in ",a,b," but not in ",ab,".
    if (pasos.find("," + std::string(paso) + ",") == std::string::npos) return;
    constexpr std::string_view SIGUE = "|sigue";
    std::string archivo = pedida->substr(barra + 1);
    const bool sigue = archivo.ends_with(SIGUE);
    if (sigue) archivo.resize(archivo.size() - SIGUE.size());
    const std::wstring ruta = win::ancho(archivo);
    win::ArchivoAbierto(
        CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Sleep(INFINITE) does not return, so the loop below is reached only with the suffix.
    if (!sigue) Sleep(INFINITE);
    while (GetFileAttributesW(ruta.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(1);
}
#else
void pausa_de_prueba(std::string_view) {}
#endif

}  // namespace tendora
