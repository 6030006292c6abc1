// What a browser takes for the host and port of an absolute http URL, written apart from the
// shell's rule so that the targets can hold the rule to it.
#pragma once

#include <string_view>

namespace prueba {

// The text after "http://" up to the first '/', '?', '#' or '\' (which a browser reads as
// '/') is `sitio` exactly: a userinfo, another port or another host make it another one.
inline bool del_sitio(std::string_view url, std::string_view sitio) {
    if (!url.starts_with("http://")) return false;
    url.remove_prefix(7);
    return url.substr(0, url.find_first_of("/?#\\")) == sitio;
}

}  // namespace prueba
