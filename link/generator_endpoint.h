#pragma once

#include <QHostAddress>
#include <QtGlobal>

// Where the generator listens: a numeric link-local address, so no name is ever looked up.
inline constexpr char generatorHost[] = "169.254.78.90";
inline constexpr quint16 generatorPort = 7890;

// An address and port to deliver waveforms to; the program always uses the fixed one, tests their own.
struct GeneratorEndpoint {
  QHostAddress host;
  quint16 port;
};

// The generator's fixed address and port.
[[nodiscard]] GeneratorEndpoint fixedGeneratorEndpoint();
