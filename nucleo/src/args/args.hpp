// The command line: the installer's options read into one record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {

struct Argumentos {
    std::vector<std::string> otros;         // unrecognised arguments, as typed, in order
    std::optional<std::string> carpeta;     // D=
    std::optional<std::string> desde_temp;  // FROMTEMP= (the uninstaller's copy)
    bool silencioso = false;                // S
    bool pasivo = false;                    // P
    bool reiniciar = false;                 // R
    bool sin_accesos = false;               // NS; forced by S or P
    bool desinstalar = false;               // UNINSTALL, U
    bool simulacion = false;                // SIMULACION, DRY-RUN
    bool permitir_anterior = false;         // PERMITIR-ANTERIOR, ALLOW-DOWNGRADE
    bool borrar_datos = false;              // BORRARDATOS (the uninstaller)
    std::optional<bool> crear_escritorio;   // the page's choice; never set from the command line
    std::optional<bool> crear_menu;         // the page's choice; never set from the command line
};

// Splits a whole command line, program name first, by the Microsoft C runtime's rules.
std::vector<std::u16string> partir_linea_comandos(std::u16string_view linea);

// Reads the options from the arguments that follow the program name (UTF-8, as typed).
Argumentos interpretar_argumentos(const std::vector<std::string>& argumentos);

// The whole reading of a command line: split, drop the program name, convert each
// argument to UTF-8 (unpaired surrogates become U+FFFD), interpret.
Argumentos argumentos_de_linea(std::u16string_view linea);

// The current process's options, from GetCommandLineW. Windows only.
Argumentos leer_argumentos();

}  // namespace tendora
