#pragma once

#include <QString>

// The library the scan benchmarks read: waveform files that each have a description, a thumbnail
// and a negative variant.
namespace SampleLibrary {

inline constexpr int waveformCount = 10000;

// Writes the library folder ".vemra.data" inside `documents`, which must not hold one yet.
// Returns the library folder's path.
QString write(const QString& documents, int waveforms = waveformCount);

}  // namespace SampleLibrary
