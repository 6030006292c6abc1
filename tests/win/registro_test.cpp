// Registry values read as text, and the runtime probe over its three places.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "banco.hpp"
#include "rutas/sistema.hpp"
#include "webview2/webview2.hpp"
#include "win/recurso.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace {

// Shared by the guard that writes the values and by leer, which opens the key on its own. Being
// under the current user, it needs no elevated rights.
const std::wstring CLAVE_PRUEBA = L"Software\\TendoraPruebas\\Registro";

// The key must already exist, so a guard has to be alive in the calling test. A failed open is
// reported with EXPECT because the fatal ASSERT forms cannot be used in a function that returns a
// value. An empty optional means the value is absent or not text.
std::optional<std::string> leer(const std::wstring& nombre) {
    tendora::win::ClaveRegistro clave;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, CLAVE_PRUEBA.c_str(), 0, KEY_READ, clave.receptor()), ERROR_SUCCESS);
    return tendora::win::leer_texto(clave.get(), tendora::win::estrecho(nombre));
}

TEST(LeerTextoRegistro, ValoresRealesDeCadaTipo) {
    banco::GuardiaClave clave(HKEY_CURRENT_USER, CLAVE_PRUEBA);
    clave.escribir_texto(L"sz", L"C:\\Usuarios\\ana");
    clave.escribir_texto(L"expandir", L"%USERPROFILE%\\Desktop", REG_EXPAND_SZ);
    // sizeof also counts the literal's own terminator: 10 characters, 20 bytes. The reader has to
    // put a newline between the strings and drop the empty ones at the end.
    const wchar_t multi[] = L"uno\0dos\0\0";
    clave.escribir(L"multi", REG_MULTI_SZ, multi, sizeof multi);
    const wchar_t nuls[] = L"0.0.0.0\0\0\0";
    clave.escribir(L"nuls", REG_SZ, nuls, sizeof nuls);
    // Zero bytes are stored, without even a terminator. This must read as an empty text, unlike a
    // missing value, which gives nullopt.
    clave.escribir(L"vacio", REG_SZ, L"", 0);
    const DWORD numero = 7;
    clave.escribir(L"dword", REG_DWORD, &numero, sizeof numero);
    clave.escribir(L"binario", REG_BINARY, "ab", 2);
    const std::wstring largo(3000, L'x');  // 6002 bytes: past the first 2048-byte read
    clave.escribir_texto(L"largo", largo);

    EXPECT_EQ(leer(L"sz"), "C:\\Usuarios\\ana");
    EXPECT_EQ(leer(L"expandir"), "%USERPROFILE%\\Desktop");  // expansion is a separate step
    EXPECT_EQ(leer(L"multi"), "uno\ndos");
    EXPECT_EQ(leer(L"nuls"), "0.0.0.0");
    EXPECT_EQ(leer(L"vacio"), "");
    // Numbers and binary data are not converted to text; they read the same as a missing value.
    EXPECT_EQ(leer(L"dword"), std::nullopt);
    EXPECT_EQ(leer(L"binario"), std::nullopt);
    EXPECT_EQ(leer(L"no-existe"), std::nullopt);
    EXPECT_EQ(leer(L"largo"), std::string(3000, 'x'));
}

// Guards the three keys the probe looks at, so that a runtime installed on the machine does not
// decide the result: the first test expects "not installed" right after this is built.
struct Lugares {
    banco::GuardiaClave maquina32{HKEY_LOCAL_MACHINE, banco::CLAVE_WEBVIEW2, KEY_WOW64_32KEY};
    banco::GuardiaClave maquina64{HKEY_LOCAL_MACHINE, banco::CLAVE_WEBVIEW2, KEY_WOW64_64KEY};
    banco::GuardiaClave usuario{HKEY_CURRENT_USER, banco::CLAVE_WEBVIEW2};
};

TEST(WebView2, SeEncuentraEnCualquieraDeLosTresLugares) {
    Lugares lugares;
    EXPECT_FALSE(tendora::webview2_instalado());
    for (const banco::GuardiaClave* lugar : {&lugares.maquina32, &lugares.maquina64, &lugares.usuario}) {
        // A second set of guards over the same keys, so each pass tests one place by itself. It
        // has to be built before the write, or the new value would not land on clean keys.
        Lugares limpio;
        lugar->escribir_texto(L"pv", L"120.0.2210.91");
        EXPECT_TRUE(tendora::webview2_instalado());
    }
}

TEST(WebView2, VersionesQueSignificanAusente) {
    const DWORD numero = 1;
    const wchar_t ceros_con_nuls[] = L"0.0.0.0\0\0";
    struct Caso {
        const char* nombre;
        std::function<void(const banco::GuardiaClave&)> escribir;
        bool instalado;
    };
    const std::vector<Caso> casos = {
        {"ceros", [](auto& c) { c.escribir_texto(L"pv", L"0.0.0.0"); }, false},
        {"ceros con NUL", [&](auto& c) { c.escribir(L"pv", REG_SZ, ceros_con_nuls, sizeof ceros_con_nuls); }, false},
        {"vacío", [](auto& c) { c.escribir_texto(L"pv", L""); }, false},
        {"número", [&](auto& c) { c.escribir(L"pv", REG_DWORD, &numero, sizeof numero); }, false},
        {"sin pv", [](auto& c) { c.escribir_texto(L"otro", L"1.0"); }, false},
        {"blanco delante", [](auto& c) { c.escribir_texto(L"pv", L" 0.0.0.0"); }, true},
        {"blanco detrás", [](auto& c) { c.escribir_texto(L"pv", L"0.0.0.0 "); }, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Lugares lugares;
        caso.escribir(lugares.usuario);
        EXPECT_EQ(tendora::webview2_instalado(), caso.instalado);
    }
    // A useless value in the first place does not hide a good one further on.
    Lugares lugares;
    // The search must go on after the zero version and reach the user's key, instead of stopping
    // at the first value it finds.
    lugares.maquina32.escribir_texto(L"pv", L"0.0.0.0");
    lugares.usuario.escribir_texto(L"pv", L"121.0.1.2");
    EXPECT_TRUE(tendora::webview2_instalado());
}

}  // namespace
