// Entry names that must never become a file: they climb out of the folder, name a drive,
// a share, a device or a stream, take the shape of a short name, or are not valid Windows
// names. The engine's tests and the whole installer's tests refuse the same list.
#pragma once

#include <string>
#include <vector>

namespace banco {

inline std::vector<std::string> nombres_hostiles() {
    return {
        "../fuera.txt",
        "a/../../fuera.txt",
        "..\\fuera.txt",
        "/fuera.txt",
        "\\fuera.txt",
        "C:fuera.txt",
        "C:/fuera.txt",
        "C:\\fuera.txt",
        "//servidor/recurso/fuera.txt",
        "\\\\servidor\\recurso\\fuera.txt",
        "\\\\?\\C:\\fuera.txt",
        "\\\\.\\COM1",
        "fuera.txt:flujo",
        "Tendora.exe::$DATA",
        "CON",
        "nul.txt",
        "intl/COM1",
        "LPT9.dll",
        "CONIN$",
        "TENDOR~1.EXE",
        "intl/FBINTL~2.DLL",
        "punto.",
        "espacio ",
        "intl./a.txt",
        "a<b",
        "a|b",
        "a?b",
        "a*b",
        "\"comillas\"",
        "control\x01",
        "mal\xFFutf8",
        "./",
        std::string("nu\0l", 4),
    };
}

}  // namespace banco
