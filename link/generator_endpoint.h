#pragma once

#include <QHostAddress>
#include <QtGlobal>
#include <chrono>

// Where the generator listens: a numeric link-local address, so no name is ever looked up.
inline constexpr char generatorHost[] = "169.254.78.90";
inline constexpr quint16 generatorPort = 7890;

// How long a connection attempt to the generator may last. Longer than the system's own attempt
// (about 127 s on Linux, 21 s on Windows), so that it is the system that gives up first; this only
// bounds a system told to try for longer.
inline constexpr std::chrono::milliseconds generatorConnectLimit{135'000};

// How long the generator may take no bytes at all while a waveform is sent (hung, or its input
// full) before the delivery fails. A slow reader that takes some now and then is waited for.
inline constexpr std::chrono::milliseconds generatorStallLimit{30'000};

// An address and port to deliver waveforms to, and the limits of a delivery there; the program
// always uses the fixed ones, tests their own.
struct GeneratorEndpoint {
  QHostAddress host;
  quint16 port;
  std::chrono::milliseconds connectLimit = generatorConnectLimit;
  std::chrono::milliseconds stallLimit = generatorStallLimit;
};

// The generator's fixed address and port.
[[nodiscard]] GeneratorEndpoint fixedGeneratorEndpoint();
