// Without an address file the page opens in a browser in app mode; the stand-in takes the
// browser's place through the App Paths key.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace {

using prueba::Json;
using prueba::Marcha;
using tendora::win::ancho;
using tendora::win::estrecho;

constexpr wchar_t APP_PATHS_EDGE[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

// The stand-in registered as the user's msedge.exe for one test.
class EdgeFalso {
public:
    EdgeFalso() {
        std::wstring ruta = L"Z:" + ancho(MARCO_NAVEGADOR_FALSO);
        std::replace(ruta.begin(), ruta.end(), L'/', L'\\');
        ruta_ = estrecho(ruta);
        tendora::win::Clave clave;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, APP_PATHS_EDGE, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  clave.receptor(), nullptr),
                  ERROR_SUCCESS);
        // The null value name writes the key's default value, which is where App Paths holds the
        // program's full path. The size is in bytes and counts the closing null, as REG_SZ
        // requires.
        EXPECT_EQ(RegSetValueExW(clave.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(ruta.c_str()),
                                 static_cast<DWORD>((ruta.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~EdgeFalso() { RegDeleteKeyW(HKEY_CURRENT_USER, APP_PATHS_EDGE); }
    const std::string& ruta() const { return ruta_; }

private:
    std::string ruta_;
};

// Text after the last line break is dropped, so a last line still being written is not taken for a
// whole one: "a\nb" gives just "a".
std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> lineas;
    for (std::size_t i = 0, fin; (fin = texto.find('\n', i)) != std::string::npos; i = fin + 1) {
        lineas.push_back(texto.substr(i, fin - i));
    }
    return lineas;
}

// The address variable is unset so that the run opens a browser. The reader fills `argumentos`
// through a reference, so the caller's vector must outlive it, and it answers an empty string when
// no line starts with --app=. The 6 is the length of that prefix.
prueba::Apertura por_el_navegador(std::vector<std::string>& argumentos) {
    const std::string archivo = prueba::carpeta_nueva() + "\\argumentos.txt";
    SetEnvironmentVariableW(L"TENDORA_SETUP_DIRECCION", nullptr);
    SetEnvironmentVariableW(L"NAVEGADOR_FALSO_REGISTRO", ancho(archivo).c_str());
    return {archivo, [&argumentos](const std::string& contenido) {
                argumentos = lineas(contenido);
                auto app = std::find_if(argumentos.begin(), argumentos.end(),
                                        [](const std::string& a) { return a.starts_with("--app="); });
                return app == argumentos.end() ? std::string() : app->substr(6);
            }};
}

std::string perfil_esperado() {
    wchar_t temporal[MAX_PATH + 1];
    // GetTempPathW returns the length without the null, which becomes the string's length; its
    // path already ends in a backslash.
    return estrecho({temporal, GetTempPathW(MAX_PATH + 1, temporal)}) + std::string(prueba::IDENTIFICADOR) +
           ".navegador";
}

TEST(Navegador, AbreLaPaginaEnModoAplicacionYCierraSuVentanaAlTerminar) {
    // Declared before the run so that it is destroyed after it: the key stays registered for as
    // long as the run may look for it.
    EdgeFalso edge;
    std::vector<std::string> argumentos;
    Marcha m(por_el_navegador(argumentos));

    const std::vector<std::string> esperados = {
        edge.ruta(),
        "--app=" + m.direccion(),
        "--window-size=720,480",
        "--user-data-dir=" + perfil_esperado(),
        "--no-first-run",
    };
    // Whole lists are compared, so an extra, missing or reordered argument fails.
    EXPECT_EQ(argumentos, esperados);

    HWND ventana = nullptr;
    ASSERT_TRUE(prueba::esperar([&] { return (ventana = FindWindowW(L"MarcoNavegadorFalso", nullptr)) != nullptr; }));
    EXPECT_EQ(m.invocar("marco:minimizar"), Json({{"ok", nullptr}}));
    EXPECT_TRUE(prueba::esperar([&] { return IsIconic(ventana) != FALSE; }));

    EXPECT_EQ(m.invocar("marco:cerrar"), Json({{"ok", nullptr}}));
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 0);
    EXPECT_TRUE(prueba::esperar([&] { return !IsWindow(ventana); }));
}

}  // namespace
