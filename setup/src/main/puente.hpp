// The commands and events between the installer page and the installer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "args/args.hpp"
#include "instalar/instalar.hpp"
#include "marco/marco.hpp"

namespace tendora::puente {

struct ParametrosInstalar {
    std::string carpeta;
    bool crear_escritorio = false;
    bool crear_menu = false;
};

// EstadoInicial: the proposed folder (or the literal fallback), the runtime flag, the version.
marco::Json estado_inicial();

// ParametrosInstalar as an object (three required keys, extras ignored) or a three-element
// array; otherwise why not.
std::variant<ParametrosInstalar, std::string> leer_parametros(const marco::Json& valor);

// The record the engine runs on for the page's choices.
Argumentos argumentos_de(const ParametrosInstalar& p);

marco::Json informe_json(const Informe& informe);
marco::Json error_json(const Fallo& fallo);

// Where the install's events go: the shell's emit, or a test's recorder.
using Emisor = std::function<bool(std::string_view evento, const marco::Json& carga)>;

// One whole install on the calling thread: "progreso" for each stage through `emitir`, its
// payload the stage's text, and between two of them, during long work, "avance" with
// {"porcentaje": n} for each whole percent the bar grows to (a page that listens only to
// "progreso" sees what it always saw); the one "listo" or "error" is returned, for the shell
// to send once the install no longer counts as running. Never throws.
marco::Evento instalar_y_avisar(const ParametrosInstalar& p, const Emisor& emitir,
                                const Etapas& etapas = etapas_reales()) noexcept;

// The installer's four commands; anything else is not ours.
std::optional<marco::Respuesta> manejar(const marco::Aplicacion& app, const marco::Invocacion& invocacion);

}  // namespace tendora::puente
