// Solid payloads built in memory for the reader's tests, laid out as
// scripts/internos/hacer-solido writes them; the fields bend that layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solido/solido.hpp"

namespace tendora::solido::prueba {

using Octetos = std::vector<std::uint8_t>;

struct Miembro {
    std::string nombre{};
    Octetos contenido{};
    char tipo = '0';
    bool pax = false;  // a pax header carries the name (always for one that ustar cannot hold)
};

// The tar and the index that describes it; a test may change either before `empaquetar`.
struct Solido {
    std::vector<Entrada> indice;
    Octetos tar;
};

Octetos octetos(std::string_view texto);
Octetos contenido_de_prueba(std::size_t largo);

// The members, then the tar's two empty blocks; the index from what was written.
Solido tar_de(const std::vector<Miembro>& miembros);

// One ustar header, as the tar of tar_de has them.
Octetos cabecera(const std::string& nombre, std::uint64_t tamano, char tipo);

struct Compresion {
    int nivel = 3;
    int ventana_log = 20;
    std::size_t por_marco = 0;  // bytes per frame; 0 for one frame
    bool declarar_tamano = true;
};

// The index frame, then the tar compressed.
Octetos empaquetar(const Solido& s, const Compresion& c = {});
// The index as it is decoded: the count, then the entries.
Octetos indice_de(const std::vector<Entrada>& indice);
Octetos comprimir(const Octetos& datos, const Compresion& c);
// The skippable frame around `cuerpo`, its length to match; the body is given whole.
Octetos marco_de(const Octetos& cuerpo);
// The frame's body the packager writes: the label, then the index in one frame.
Octetos cuerpo_de(const Octetos& indice, const Compresion& c = {});

// Every entry decoded in order into one buffer each, then the end checked.
Resultado<std::vector<Octetos>> leer_todo(const Octetos& bytes);

}  // namespace tendora::solido::prueba
