// The uninstaller's start: the original in the install folder asks and hands over; the
// copy in the temporary folder (FROMTEMP=) does the work.
#pragma once

namespace tendora {

// Runs the whole program for this process's command line; returns the exit code.
int ejecutar_desinstalador() noexcept;

}  // namespace tendora
