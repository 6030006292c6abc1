/*
 * Copies the text to the output while consuming it from the left, swapping in the values that the
 * lookup finds.
 */
#include "rutas/expansion.hpp"

namespace tendora {

std::string expandir_variables(std::string_view texto, const BuscarVariable& buscar) {
    std::string salida;
    while (true) {
        std::size_t abre = texto.find('%');
        if (abre == std::string_view::npos) break;
        salida += texto.substr(0, abre);
        texto.remove_prefix(abre + 1);
        std::size_t cierra = texto.find('%');
        if (cierra == std::string_view::npos) {
            // The "%" was already consumed, so it is put back here; the text after it is appended
            // below the loop.
            salida += '%';
            break;
        }
        std::string_view nombre = texto.substr(0, cierra);
        // "%%" has an empty name: the lookup is not called and both signs are kept.
        std::optional<std::string> valor = nombre.empty() ? std::nullopt : buscar(nombre);
        if (valor) {
            salida += *valor;
        } else {
            salida += '%';
            salida += nombre;
            salida += '%';
        }
        texto.remove_prefix(cierra + 1);
    }
    salida += texto;
    return salida;
}

}  // namespace tendora
