// The one error value: a Spanish message and a chain of causes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tendora {

enum class Origen : std::uint8_t { Programa, Sistema, Com, Zip };

class Fallo {
public:
    explicit Fallo(std::string mensaje, Origen origen = Origen::Programa, std::int64_t codigo = 0);
    Fallo(std::string mensaje, Fallo causa);

    // The message alone: what warning lines show.
    [[nodiscard]] const std::string& texto_corto() const noexcept { return mensaje_; }
    // The message, then ": " and each cause in turn: what errors show.
    [[nodiscard]] std::string texto_completo() const;

    [[nodiscard]] Origen origen() const noexcept { return origen_; }
    [[nodiscard]] std::int64_t codigo() const noexcept { return codigo_; }
    [[nodiscard]] const Fallo* causa() const noexcept { return causa_.get(); }

private:
    std::string mensaje_;
    Origen origen_;
    std::int64_t codigo_;
    std::shared_ptr<const Fallo> causa_;  // shared: a Fallo is copied freely, the chain never changes
};

// An operating-system error as a leaf cause; its text is built by the platform layer.
Fallo fallo_sistema(std::uint32_t codigo);
// The calling thread's last OS error (GetLastError) as a leaf cause. Taken in a statement
// of its own right after the failing call, before any message is built: building one
// may overwrite the error. Windows only.
Fallo ultimo_fallo_sistema();
// Text of an OS error: the system's description, then " (os error N)".
std::string texto_error_sistema(std::uint32_t codigo, std::string descripcion);
// A COM error (an HRESULT) as a leaf cause.
Fallo fallo_com(std::uint32_t codigo);
// Text of a COM error: the system's description, a blank and "(0x8007000E)"; the
// parenthesised code alone when the system has none.
std::string texto_error_com(std::uint32_t codigo, std::string descripcion);

// A value or a Fallo. Empty `Nada` stands for "success without a value".
struct Nada {};

template <class T = Nada>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : v_(std::move(valor)) {}  // NOLINT: implicit by design
    Resultado(Fallo f) : v_(std::move(f)) {}      // NOLINT: implicit by design
    Resultado() requires std::is_same_v<T, Nada> : v_(Nada{}) {}

    [[nodiscard]] bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] T& valor() & { return std::get<0>(v_); }
    [[nodiscard]] const T& valor() const& { return std::get<0>(v_); }
    [[nodiscard]] T&& valor() && { return std::get<0>(std::move(v_)); }
    [[nodiscard]] const Fallo& fallo() const& { return std::get<1>(v_); }
    [[nodiscard]] Fallo&& fallo() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Fallo> v_;
};

}  // namespace tendora
