/*
 * Prepares an embedded page and its content security policy so that the shell's own script and
 * style can run in it. One function extends the policy with a nonce, an origin and a script hash;
 * the other writes the nonce into the page and inserts the shell's script, style and favicon. Both
 * must get the same nonce, or the browser refuses the inserted elements. Neither keeps state
 * between calls.
 */
#include "marco/pagina.hpp"

#include <array>
#include <cctype>
#include <vector>

#include "marco/icono.hpp"
#include "texto/texto.hpp"

namespace tendora::marco {

namespace {

// The page's global object. The page lives at /<secret>/index.html, so every call goes
// below the same first path segment. Promises reject with text only, as the page shows it.
constexpr std::string_view SCRIPT_PROPIO = R"JS((() => {
  "use strict";
  const base = location.origin + "/" + location.pathname.split("/")[1] + "/";
  const invoke = (comando, argumentos = {}) =>
    fetch(base + "ipc", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ comando, argumentos }),
    })
      .then(
        (r) => (r.ok ? r.json() : Promise.reject("error HTTP " + r.status)),
        () => Promise.reject("sin conexión con la aplicación"),
      )
      .then((r) => ("error" in r ? Promise.reject(r.error) : r.ok));
  const fuente = new EventSource(base + "eventos");
  const listen = (evento, manejador) => {
    // The stream's own connection errors are plain events named "error": only messages count.
    const oyente = (m) => {
      if (m instanceof MessageEvent) manejador({ event: evento, payload: JSON.parse(m.data) });
    };
    fuente.addEventListener(evento, oyente);
    return () => fuente.removeEventListener(evento, oyente);
  };
  const ventana = Object.freeze({
    minimize: () => invoke("marco:minimizar"),
    close: () => invoke("marco:cerrar"),
  });
  Object.defineProperty(window, "__MARCO__", {
    value: Object.freeze({ invoke, listen, ventanaActual: () => ventana }),
  });
})();)JS";

// The drag region moves the window natively (the web view's non-client regions): no call
// per mouse press. What sits inside a region without the attribute stays clickable.
constexpr std::string_view ESTILO_PROPIO =
    "[data-marco-arrastre]{app-region:drag;-webkit-app-region:drag}"
    "[data-marco-arrastre] :not([data-marco-arrastre]){app-region:no-drag;-webkit-app-region:no-drag}";

// Sources added to one directive of the page's policy.
struct Ampliacion {
    std::string_view directiva;
    std::string fuentes;
    // Set at the first match: browsers ignore a repeated directive, so adding sources to a later
    // one would have no effect.
    bool hecha = false;
};

// Where the shell's script goes: just after the <head ...> tag ("<header" is not it).
std::size_t tras_cabecera(std::string_view pagina) {
    // The bound keeps `pagina[i + 5]`, the character after the name, in range. For
    // "<html><head><title>" the match is at 6 and the result 12; with no head tag, or an unclosed
    // one, it is 0, the page's start.
    for (std::size_t i = 0; i + 5 < pagina.size(); ++i) {
        if (pagina[i] != '<' || mayusculas_ascii(pagina.substr(i + 1, 4)) != "HEAD") continue;
        const char siguiente = pagina[i + 5];
        if (siguiente != '>' && siguiente != '/' && !std::isspace(static_cast<unsigned char>(siguiente))) continue;
        const auto cierre = pagina.find('>', i + 5);
        return cierre == std::string_view::npos ? 0 : cierre + 1;
    }
    return 0;
}

}  // namespace

std::string ampliar_politica(std::string_view politica, std::string_view nonce, std::string_view hash_script,
                             std::string_view origen) {
    const std::string fuente_nonce = "'nonce-" + std::string(nonce) + "'";
    std::string de_scripts = fuente_nonce;
    if (!hash_script.empty()) de_scripts += " 'sha256-" + std::string(hash_script) + "'";
    std::array<Ampliacion, 3> ampliaciones{{
        {"style-src", fuente_nonce},
        {"connect-src", std::string(origen)},
        {"script-src", de_scripts},
    }};

    std::vector<std::string> directivas;
    // `<=` together with `inicio = fin + 1` ends the loop after the last piece, whether or not a
    // ';' closes it. An empty policy gives one empty piece, which is skipped, and the result is
    // just the three added directives.
    for (std::size_t inicio = 0; inicio <= politica.size();) {
        auto fin = politica.find(';', inicio);
        if (fin == std::string_view::npos) fin = politica.size();
        const std::string_view directiva = recortar_blancos(politica.substr(inicio, fin - inicio));
        inicio = fin + 1;
        if (directiva.empty()) continue;
        // The whole name is compared, so "script-src-elem" is not taken for "script-src".
        const std::string nombre = mayusculas_ascii(directiva.substr(0, directiva.find_first_of(" \t")));
        std::string texto(directiva);
        for (auto& a : ampliaciones) {
            if (!a.hecha && nombre == mayusculas_ascii(a.directiva)) {
                texto += " " + a.fuentes;
                a.hecha = true;
            }
        }
        directivas.push_back(std::move(texto));
    }
    for (const auto& a : ampliaciones) {
        // A missing directive falls back to default-src, but writing it ends that fallback, hence
        // 'self' beside the added sources. "default-src 'self'" alone gains style-src, connect-src
        // and script-src, in that order.
        if (!a.hecha) directivas.push_back(std::string(a.directiva) + " 'self' " + a.fuentes);
    }

    std::string resultado;
    for (const auto& d : directivas) resultado += (resultado.empty() ? "" : "; ") + d;
    return resultado;
}

std::string preparar_pagina(std::string_view pagina, std::string_view nonce, const Imagen& icono) {
    std::string texto(pagina);
    // The search resumes after the nonce just written, so the inserted text is never scanned.
    for (auto i = texto.find(MARCADOR_NONCE); i != std::string::npos;
         i = texto.find(MARCADOR_NONCE, i + nonce.size())) {
        texto.replace(i, MARCADOR_NONCE.size(), nonce);
    }
    const std::string script = "<script nonce=\"" + std::string(nonce) + "\">" + std::string(SCRIPT_PROPIO) +
                               "</script><style nonce=\"" + std::string(nonce) + "\">" + std::string(ESTILO_PROPIO) +
                               "</style>";
    // Right after the head tag, the script defines `__MARCO__` before scripts further down the
    // page run. The position is looked up after the replacements, since those can shift it.
    texto.insert(tras_cabecera(texto), script + enlace_icono(icono));
    return texto;
}

}  // namespace tendora::marco
