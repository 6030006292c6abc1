// The page as the shell serves it: its policy extended for the shell's script and
// endpoints, and the shell's script and the icon placed into it.
#include "marco/pagina.hpp"

#include <gtest/gtest.h>

namespace tendora::marco {
namespace {

const std::string ORIGEN = "http://127.0.0.1:8";
const std::string SCRIPTS = "'nonce-n' 'sha256-h'";

TEST(Pagina, PoliticaAmpliada) {
    struct Caso {
        const char* politica;
        std::string esperada;
    };
    const Caso casos[] = {
        {"default-src 'self'; style-src 'self'; connect-src 'self'; script-src 'self'",
         "default-src 'self'; style-src 'self' 'nonce-n'; connect-src 'self' " + ORIGEN + "; script-src 'self' " +
             SCRIPTS},
        // Missing directives are added with 'self'; names match without regard to case.
        {"default-src 'none'", "default-src 'none'; style-src 'self' 'nonce-n'; connect-src 'self' " + ORIGEN +
                                   "; script-src 'self' " + SCRIPTS},
        {" SCRIPT-SRC\t'self' ;; ",
         "SCRIPT-SRC\t'self' " + SCRIPTS + "; style-src 'self' 'nonce-n'; connect-src 'self' " + ORIGEN},
        // Only the first of a repeated directive counts in a browser; only it is extended.
        {"style-src a; style-src b; connect-src c; script-src d",
         "style-src a 'nonce-n'; style-src b; connect-src c " + ORIGEN + "; script-src d " + SCRIPTS},
        // A name that merely starts like one is another directive.
        {"style-src-elem a; connect-src c; script-src d",
         "style-src-elem a; connect-src c " + ORIGEN + "; script-src d " + SCRIPTS + "; style-src 'self' 'nonce-n'"},
        {"", "style-src 'self' 'nonce-n'; connect-src 'self' " + ORIGEN + "; script-src 'self' " + SCRIPTS},
    };
    for (const auto& c : casos) EXPECT_EQ(ampliar_politica(c.politica, "n", "h", ORIGEN), c.esperada) << c.politica;
    // Without a hash for an inline script, the nonce alone.
    EXPECT_EQ(ampliar_politica("script-src 'self'; style-src x; connect-src y", "n", "", ORIGEN),
              "script-src 'self' 'nonce-n'; style-src x 'nonce-n'; connect-src y " + ORIGEN);
}

TEST(Pagina, ScriptPropioTrasLaCabeceraYNonceEnCadaMarcador) {
    struct Caso {
        const char* pagina;
        std::size_t donde;  // where the shell's script goes
    };
    const Caso casos[] = {
        {"<html><head><title>t</title></head></html>", 12},
        {"<HTML><HEAD lang=\"es\"><title>t</title></HEAD></HTML>", 22},
        {"<head\n>x", 7},
        {"<header>no</header><head>x", 25},  // "<header" is not it
        {"<p>sin cabecera</p>", 0},
        {"<head sin cerrar", 0},
        {"", 0},
    };
    for (const auto& c : casos) {
        const std::string pagina = c.pagina;
        const auto preparada = preparar_pagina(pagina, "abc", {});
        SCOPED_TRACE(preparada);
        EXPECT_EQ(preparada.find("<script nonce=\"abc\">"), c.donde);
        EXPECT_EQ(preparada.substr(0, c.donde), pagina.substr(0, c.donde));
        const auto fin = preparada.find("</style>", c.donde);
        ASSERT_NE(fin, std::string::npos);
        EXPECT_EQ(preparada.substr(fin + 8), pagina.substr(c.donde));  // the rest untouched
        EXPECT_NE(preparada.find("<style nonce=\"abc\">[data-marco-arrastre]{app-region:drag"), std::string::npos);
        EXPECT_EQ(preparada.find("<link"), std::string::npos);  // no icon given
    }
    const auto marcada =
        preparar_pagina("<style nonce=\"__MARCO_NONCE__\"></style>__MARCO_NONCE____MARCO_NONCE__", "n", {});
    EXPECT_NE(marcada.find("</style><style nonce=\"n\"></style>nn"), std::string::npos) << marcada;
    EXPECT_EQ(marcada.find(MARCADOR_NONCE), std::string::npos);
}

}  // namespace
}  // namespace tendora::marco
