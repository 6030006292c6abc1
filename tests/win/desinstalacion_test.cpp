// The uninstall key written through the real registry and read back value by value.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "banco.hpp"
#include "registro/clave.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;

namespace {

// 1709251200 is midnight UTC of 1 March 2024 and 1800 seconds more make it 00:30. West of UTC it
// is still 29 February then, so the 20240301 expected below holds there only if the date is taken
// in UTC.
constexpr std::int64_t PRIMERO_DE_MARZO_0030_UTC = 1709253000;

struct Leido {
    DWORD tipo = 0;
    std::vector<BYTE> datos;
};

// Reads one value in two steps, first its size and then its bytes. A missing key and a missing
// value both give nothing, which lets tests use it as an existence check.
std::optional<Leido> leer(const std::wstring& nombre) {
    tendora::win::ClaveRegistro clave;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION.c_str(), 0, KEY_READ, clave.receptor()) !=
        ERROR_SUCCESS) {
        return {};
    }
    Leido l;
    DWORD tamano = 0;
    if (RegQueryValueExW(clave.get(), nombre.c_str(), nullptr, &l.tipo, nullptr, &tamano) != ERROR_SUCCESS) return {};
    l.datos.resize(tamano);
    RegQueryValueExW(clave.get(), nombre.c_str(), nullptr, &l.tipo, l.datos.data(), &tamano);
    return l;
}

// REG_SZ as stored: UTF-16LE with its one terminating NUL counted.
Leido sz(const std::wstring& texto) {
    // The bytes are taken straight from the text and its terminator: "Tendora" gives (7 + 1) * 2 =
    // 16 of them. A value stored without the NUL, or with two, therefore compares unequal.
    const auto* p = reinterpret_cast<const BYTE*>(texto.c_str());
    return {REG_SZ, std::vector<BYTE>(p, p + (texto.size() + 1) * 2)};
}

// Lowest byte first, as the registry stores REG_DWORD: 10 becomes 0A 00 00 00.
Leido dword(DWORD v) { return {REG_DWORD, {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}}; }

void espera_valor(const std::wstring& nombre, const Leido& esperado) {
    auto leido = leer(nombre);
    // The ASSERT protects the dereferences below; it ends only this helper, so the test goes on to
    // its next value.
    ASSERT_TRUE(leido) << tendora::win::estrecho(nombre);
    EXPECT_EQ(leido->tipo, esperado.tipo) << tendora::win::estrecho(nombre);
    EXPECT_EQ(leido->datos, esperado.datos) << tendora::win::estrecho(nombre);
}

tendora::SistemaRegistro con_reloj(std::int64_t segundos) {
    auto s = tendora::sistema_registro_real();
    // Only the clock is replaced; the registry calls stay real. The seconds are captured by value
    // because the lambda outlives this function.
    s.segundos_unix = [segundos] { return segundos; };
    return s;
}

TEST(Desinstalacion, OnceValoresTalComoSeEscriben) {
    // The guard removes the key first, so the values read below can only come from this test's
    // calls.
    banco::GuardiaClave guardia(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    const std::string t = banco::carpeta_nueva() + "\\Mi Tendora";
    CreateDirectoryW(ancho(t).c_str(), nullptr);
    CreateDirectoryW(ancho(t + "\\intl").c_str(), nullptr);
    banco::crear_archivo(t + "\\Tendora.exe", std::string(6000, 'a'));
    // 10300 / 1024 is 10.06, so the expected 10 rules out rounding up. Counting the top folder
    // alone would give 6000 / 1024, which is 5.
    banco::crear_archivo(t + "\\intl\\fbintl.dll", std::string(4300, 'b'));  // 10300 bytes: 10 KiB

    auto r = tendora::registrar_desinstalacion(t, con_reloj(PRIMERO_DE_MARZO_0030_UTC));
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const std::wstring tw = ancho(t);
    espera_valor(L"DisplayName", sz(L"Tendora"));
    espera_valor(L"DisplayVersion", sz(L"1.0.0"));
    espera_valor(L"Publisher", sz(L"Ostrek"));
    espera_valor(L"InstallLocation", sz(L"\"" + tw + L"\""));
    espera_valor(L"DisplayIcon", sz(L"\"" + tw + L"\\Tendora.exe\""));
    espera_valor(L"UninstallString", sz(L"\"" + tw + L"\\uninstall.exe\""));
    espera_valor(L"QuietUninstallString", sz(L"\"" + tw + L"\\uninstall.exe\" /S"));
    espera_valor(L"EstimatedSize", dword(10));
    espera_valor(L"NoModify", dword(1));
    espera_valor(L"NoRepair", dword(1));
    espera_valor(L"InstallDate", sz(L"20240301"));

    // A second run over another folder rewrites every value; a clock before 1970 leaves
    // the earlier date.
    const std::string otra = banco::carpeta_nueva() + "\\";
    r = tendora::registrar_desinstalacion(otra, con_reloj(-5));
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    espera_valor(L"InstallLocation", sz(L"\"" + ancho(otra) + L"\""));
    // `otra` already ends in a backslash, and the path of the program must not get a second one.
    espera_valor(L"DisplayIcon", sz(L"\"" + ancho(otra) + L"Tendora.exe\""));
    // The second folder is empty, so the 10 of the first run has to be overwritten with 0.
    espera_valor(L"EstimatedSize", dword(0));
    espera_valor(L"InstallDate", sz(L"20240301"));
}

// A write that fails halfway leaves the key as it was: the previous values, or no key.
TEST(Desinstalacion, UnaEscrituraFallidaNombraElValorYDejaLaClaveComoEstaba) {
    banco::GuardiaClave guardia(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    auto sistema = con_reloj(PRIMERO_DE_MARZO_0030_UTC);
    // The real function is copied out before the member is replaced; calling through `sistema`
    // inside the lambda would make it call itself.
    const auto real = sistema.escribir_valor;
    sistema.escribir_valor = [real](HKEY k, const wchar_t* nombre, DWORD tipo, const BYTE* d, DWORD n) -> LSTATUS {
        // The other values go to the real registry, so a failure here can leave some already
        // written, and that is what has to be undone.
        if (std::wstring_view(nombre) == L"EstimatedSize") return ERROR_ACCESS_DENIED;
        return real(k, nombre, tipo, d, n);
    };
    auto r = tendora::registrar_desinstalacion(banco::carpeta_nueva(), sistema);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "no se pudo escribir el valor EstimatedSize en el registro: " +
                                              tendora::fallo_sistema(ERROR_ACCESS_DENIED).texto_completo());
    tendora::win::ClaveRegistro clave;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION.c_str(), 0, KEY_READ, clave.receptor()),
              ERROR_SUCCESS)
        << "no key was there before";

    // Second half: the key now exists with older values. Two of them are names that the
    // registration writes itself, and the third is foreign to it and has another type, so the
    // restore must bring back types as well as texts.
    guardia.escribir_texto(L"DisplayVersion", L"0.9.0");
    guardia.escribir_texto(L"InstallLocation", L"\"C:\\antes\"");
    guardia.escribir_texto(L"Propio", L"de antes", REG_EXPAND_SZ);
    r = tendora::registrar_desinstalacion(banco::carpeta_nueva(), sistema);
    ASSERT_FALSE(r);
    espera_valor(L"DisplayVersion", sz(L"0.9.0"));
    espera_valor(L"InstallLocation", sz(L"\"C:\\antes\""));
    espera_valor(L"Propio", Leido{REG_EXPAND_SZ, sz(L"de antes").datos});
    // These names were not in the old key, so finding one would mean that part of the failed write
    // was left behind.
    for (const wchar_t* nuevo : {L"DisplayName", L"Publisher", L"DisplayIcon", L"EstimatedSize", L"InstallDate"}) {
        EXPECT_FALSE(leer(nuevo)) << tendora::win::estrecho(nuevo);
    }
}

// The key goes with the folder it names, however either is spelled: judged by what the
// folders are, as every other folder rule is.
TEST(Desinstalacion, LaClaveSeQuitaSoloConLaCarpetaQueNombra) {
    banco::GuardiaClave guardia(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    const std::string t = banco::carpeta_nueva();
    std::string mayusculas = t;
    // toupper is undefined for negative values, and a char with the high bit set may be one, hence
    // the cast to unsigned char.
    for (char& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Caso {
        std::string registrada;
        std::string desinstalada;
        bool quitada;
    };
    // The matching rows spell one folder differently: other case and a trailing backslash, the
    // short name on either side, and a detour such as C:\x\p\..\p. The last three name other
    // folders that share only the start of the text, so comparing prefixes would wrongly remove
    // the key.
    std::vector<Caso> casos = {
        {t, t, true},
        {t, mayusculas + "\\", true},
        {banco::corto(t), t, true},
        {t, banco::corto(t), true},
        {t + "\\..\\" + t.substr(t.find_last_of('\\') + 1), t, true},
        {t, t + "2", false},
        {t + "\\sub", t, false},
        {t, t + "\\sub", false},
    };
    // Under another name: a link the test bench made from the Linux side.
    ASSERT_TRUE(tendora::existe("C:\\pruebas-enlaces\\medida\\grande"));
    // The link is tried on both sides, once as the registered folder and once as the one being
    // uninstalled.
    casos.push_back({"C:\\pruebas-enlaces\\medida\\grande", "C:\\pruebas-enlaces\\grande", true});
    casos.push_back({"C:\\pruebas-enlaces\\grande", "C:\\pruebas-enlaces\\medida\\grande", true});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.registrada + " / " + c.desinstalada);
        // Each round registers again, which overwrites whatever key the previous round left when
        // it was not removed.
        ASSERT_TRUE(tendora::registrar_desinstalacion(c.registrada));
        // Leaving a key that names another folder counts as success too, so the result is true in
        // all the cases and only the registry tells them apart.
        ASSERT_TRUE(tendora::quitar_desinstalacion(c.desinstalada));
        EXPECT_EQ(!leer(L"InstallLocation"), c.quitada);
    }
}

TEST(TamanoCarpeta, CuentaLosArchivosDeDebajoYNuncaSigueEnlaces) {
    const std::string t = banco::carpeta_nueva();
    CreateDirectoryW(ancho(t + "\\a").c_str(), nullptr);
    CreateDirectoryW(ancho(t + "\\a\\b").c_str(), nullptr);
    banco::crear_archivo(t + "\\uno", std::string(100, 'x'));
    banco::crear_archivo(t + "\\a\\b\\dos", std::string(23, 'x'));
    // 100 bytes at the top and 23 two folders down, so the count has to descend through "a", which
    // holds no files itself.
    EXPECT_EQ(tendora::tamano_carpeta(t), 123u);
    EXPECT_EQ(tendora::tamano_carpeta(t + "\\no-existe"), 0u);

    // Made from the Linux side by the test bench: medida holds 5000 bytes and a link
    // "grande" to a folder of 1 MiB elsewhere.
    if (GetFileAttributesW(L"C:\\pruebas-enlaces\\medida\\grande") == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    }
    // Following the link would add 1048576 bytes and give 1053576.
    EXPECT_EQ(tendora::tamano_carpeta("C:\\pruebas-enlaces\\medida"), 5000u);
}

}  // namespace
