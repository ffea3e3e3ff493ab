#pragma once

// The upload server's port on every IPv4 interface; the board's check command asks the same.
inline constexpr unsigned short uploadServerPort = 8080;
