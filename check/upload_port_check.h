#pragma once

#include "check_line.h"

#include <QtGlobal>

// Whether the upload server could take `port` on every IPv4 interface, and if not, who has it.
// The program itself holding the port is how it should be while the kiosk runs.
[[nodiscard]] CheckLine checkUploadPort(quint16 port);
