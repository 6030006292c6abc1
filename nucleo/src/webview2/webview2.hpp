// Whether the web runtime the window and the application need is installed.
#pragma once

namespace tendora {

bool webview2_instalado() noexcept;

}  // namespace tendora
