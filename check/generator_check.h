#pragma once

#include "check_line.h"
#include "generator_endpoint.h"

#include <chrono>

// Whether a TCP connection to the generator opens within `limit`. An opened connection is reset
// at once with nothing sent, so the generator never takes it for a finished (empty) waveform.
[[nodiscard]] CheckLine checkGeneratorConnection(const GeneratorEndpoint& generator,
                                                 std::chrono::milliseconds limit);
