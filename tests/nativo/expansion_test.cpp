#include "rutas/expansion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tendora {
namespace {

BuscarVariable entorno_de_prueba() {
    std::map<std::string, std::string, std::less<>> variables = {
        {"USERPROFILE", "E:\\Usuarios\\ana"},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", "\\Users\\ana"},
        {"OTRA", "%USERPROFILE%"},
        {"VACIA", ""},
        {"CON ESPACIO", "s\xC3\xAD"},
    };
    return [variables](std::string_view nombre) -> std::optional<std::string> {
        auto it = variables.find(nombre);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

TEST(ExpandirVariables, UnaPasadaDeIzquierdaADerecha) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    const Caso casos[] = {
        {"", ""},
        {"C:\\sin referencias", "C:\\sin referencias"},
        {"%USERPROFILE%\\Desktop", "E:\\Usuarios\\ana\\Desktop"},
        {"%HOMEDRIVE%%HOMEPATH%\\Escritorio", "C:\\Users\\ana\\Escritorio"},
        {"%VACIA%Tendora", "Tendora"},
        {"%CON ESPACIO%", "s\xC3\xAD"},
        // Unknown names are kept letter for letter; names are passed as written.
        {"%NOEXISTE%\\Desktop", "%NOEXISTE%\\Desktop"},
        {"%userprofile%", "%userprofile%"},
        // A lone percent sign and what follows it stay.
        {"D:\\50%\\Desktop", "D:\\50%\\Desktop"},
        {"%", "%"},
        {"a%%b", "a%%b"},
        // The closing sign of an unknown name does not open the next one.
        {"%NOEXISTE%USERPROFILE%", "%NOEXISTE%USERPROFILE%"},
        {"100%%USERPROFILE%", "100%%USERPROFILE%"},
        // Inserted values are not scanned again.
        {"%OTRA%\\x", "%USERPROFILE%\\x"},
    };
    const BuscarVariable buscar = entorno_de_prueba();
    for (const auto& c : casos) EXPECT_EQ(expandir_variables(c.texto, buscar), c.esperado) << c.texto;
}

TEST(ExpandirVariables, NombreVacioNoSeConsulta) {
    std::vector<std::string> consultas;
    BuscarVariable todo_definido = [&consultas](std::string_view nombre) -> std::optional<std::string> {
        consultas.emplace_back(nombre);
        return "[" + std::string(nombre) + "]";
    };
    EXPECT_EQ(expandir_variables("x%%y%A%%B%", todo_definido), "x%%y[A][B]");
    EXPECT_EQ(consultas, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace tendora
