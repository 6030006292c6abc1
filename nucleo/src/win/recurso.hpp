// One move-only owner per kind of OS resource, named for what it holds; the "empty" value
// is part of the type. Nothing else in the program closes, frees or releases one.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>

#include <cstdint>
#include <utility>

namespace tendora::win {

// An owned T, given back with `Cerrar` unless it is `Vacio` (a pointer-sized constant:
// 0 for NULL, -1 for INVALID_HANDLE_VALUE).
template <class T, auto Cerrar, std::intptr_t Vacio = 0>
class Propio {
public:
    static T vacio() noexcept {
        if constexpr (Vacio == 0) {
            return nullptr;
        } else {
            return reinterpret_cast<T>(Vacio);
        }
    }

    Propio() noexcept = default;
    explicit Propio(T valor) noexcept : valor_(valor) {}
    Propio(Propio&& otro) noexcept : valor_(otro.soltar()) {}
    Propio& operator=(Propio&& otro) noexcept {
        if (this != &otro) reponer(otro.soltar());
        return *this;
    }
    Propio(const Propio&) = delete;
    Propio& operator=(const Propio&) = delete;
    ~Propio() { reponer(); }

    [[nodiscard]] T get() const noexcept { return valor_; }
    [[nodiscard]] explicit operator bool() const noexcept { return valor_ != vacio(); }
    // Closes what it holds and takes `valor` instead (nothing by default).
    void reponer(T valor = vacio()) noexcept {
        if (T viejo = std::exchange(valor_, valor); viejo != vacio()) Cerrar(viejo);
    }
    // Gives the resource up without closing it.
    [[nodiscard]] T soltar() noexcept { return std::exchange(valor_, vacio()); }
    // For APIs that fill a handle through a pointer: closes what it held first.
    [[nodiscard]] T* receptor() noexcept {
        reponer();
        return &valor_;
    }

private:
    T valor_ = vacio();
};

namespace detalle {
inline constexpr std::intptr_t INVALIDO = -1;  // INVALID_HANDLE_VALUE
inline void cerrar_proveedor(BCRYPT_ALG_HANDLE a) noexcept { BCryptCloseAlgorithmProvider(a, 0); }
template <class I>
void liberar_com(I* p) noexcept {
    p->Release();
}
}  // namespace detalle

using ClaveRegistro = Propio<HKEY, &RegCloseKey>;
// A process, thread, event, mutex or job: empty is NULL.
using ObjetoNucleo = Propio<HANDLE, &CloseHandle>;
// What CreateFileW opens: empty is INVALID_HANDLE_VALUE.
using ArchivoAbierto = Propio<HANDLE, &CloseHandle, detalle::INVALIDO>;
// A CreateToolhelp32Snapshot: empty is INVALID_HANDLE_VALUE too.
using Instantanea = Propio<HANDLE, &CloseHandle, detalle::INVALIDO>;
// A FindFirstFileExW listing.
using Busqueda = Propio<HANDLE, &FindClose, detalle::INVALIDO>;
using Modulo = Propio<HMODULE, &FreeLibrary>;
using Icono = Propio<HICON, &DestroyIcon>;
// A GDI bitmap, and a memory drawing context (CreateCompatibleDC).
using Mapa = Propio<HBITMAP, &DeleteObject>;
using Contexto = Propio<HDC, &DeleteDC>;
// A window; destroyed on the thread that made it.
using Ventana = Propio<HWND, &DestroyWindow>;
// A CNG algorithm provider and one hash computation of it.
using Algoritmo = Propio<BCRYPT_ALG_HANDLE, &detalle::cerrar_proveedor>;
using Resumen = Propio<BCRYPT_HASH_HANDLE, &BCryptDestroyHash>;
// Memory the system allocated for the caller: LocalFree'd (FormatMessageW,
// CommandLineToArgvW) or CoTaskMemFree'd (the shell's and the web view's texts).
template <class T>
using MemoriaLocal = Propio<T*, &LocalFree>;
template <class T>
using MemoriaCom = Propio<T*, &CoTaskMemFree>;

// One reference to a COM interface, released when the owner goes.
template <class I>
class PunteroCom : public Propio<I*, &detalle::liberar_com<I>> {
public:
    using Propio<I*, &detalle::liberar_com<I>>::Propio;
    I* operator->() const noexcept { return this->get(); }
    // CoCreateInstance and QueryInterface take the out parameter untyped.
    [[nodiscard]] void** receptor_sin_tipo() noexcept { return reinterpret_cast<void**>(this->receptor()); }
};

// What CreateProcessW fills: both handles owned, the process id kept.
struct Proceso {
    Proceso() noexcept = default;
    explicit Proceso(const PROCESS_INFORMATION& creado) noexcept
        : proceso(creado.hProcess), hilo(creado.hThread), id(creado.dwProcessId) {}

    ObjetoNucleo proceso;
    ObjetoNucleo hilo;
    DWORD id = 0;
};

// COM on the calling thread as a single-threaded apartment, for one scope. Uninitialises
// only what it initialised (a thread already in another apartment is left as it was).
class ApartamentoCom {
public:
    ApartamentoCom() noexcept : iniciado_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ApartamentoCom() {
        if (iniciado_) CoUninitialize();
    }
    ApartamentoCom(const ApartamentoCom&) = delete;
    ApartamentoCom& operator=(const ApartamentoCom&) = delete;

private:
    bool iniciado_;
};

}  // namespace tendora::win
