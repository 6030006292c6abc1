// The install engine: one whole installation into one folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accesos/accesos.hpp"
#include "args/args.hpp"
#include "avance/avance.hpp"
#include "desempaque/desempaque.hpp"
#include "fallo/fallo.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"

namespace tendora {

// The code of a refusal to install over a newer version: Windows' own
// ERROR_PRODUCT_VERSION ("another version of this product is already installed"), which
// fleet tools know; the silent run ends with it.
inline constexpr std::int64_t CODIGO_VERSION_ANTERIOR = 1638;

struct Informe {
    std::string carpeta;                    // as chosen, made a full path
    std::uint64_t archivos = 0;             // entries of the payload; 0 in a dry run
    std::uint64_t instancias_cerradas = 0;  // 0 in a dry run
    std::uint64_t quitados = 0;             // files of the previous version this one no longer has
    bool acceso_escritorio = false;         // written in this run
    bool acceso_menu = false;               // written in this run
    bool webview2 = false;
};

// Receives each stage's progress text, synchronously, on the engine's thread.
using Progreso = std::function<void(std::string_view texto)>;
// Between two stage texts, during long work: each whole percent the bar grows to, on the same
// thread (avance/avance.hpp).
using AvisoAvance = std::function<void(int porcentaje)>;

// The writing stages, replaceable so that a test can make one of them fail. The archive is
// opened once, and what opened it hands it to the folder rules and to the stages after; the
// folder's record is read once, for the version decision and then the preparation. The
// preparation tells how far its work has come through `cuenta`.
struct Etapas {
    std::function<Resultado<Paquete>()> abrir_paquete;
    std::function<Resultado<>(const Resultado<Paquete>& paquete, std::string_view carpeta)> comprobar_paquete;
    std::function<Resultado<Preparado>(const Paquete& paquete, std::string_view carpeta,
                                       const InventarioHallado& anterior, const Cuenta& cuenta)>
        preparar_paquete;
    std::function<std::uint64_t(std::string_view carpeta)> cerrar_instancias;
    std::function<std::vector<std::uint32_t>(std::string_view carpeta)> copias_en_marcha;
    std::function<Resultado<>(std::string_view carpeta)> registrar_desinstalacion;
    std::function<bool(std::string_view carpeta, Lugar lugar)> colocar_acceso;
};
Etapas etapas_reales();

Resultado<Informe> instalar(
    const Argumentos& argumentos, const Progreso& progreso, const Etapas& etapas = etapas_reales(),
    const AvisoAvance& avance = [](int) {});

}  // namespace tendora
