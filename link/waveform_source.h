#pragma once

#include <QByteArray>
#include <QString>

// Reads a waveform whole, exactly as stored: from the asset store when the path names an asset
// (it contains "assets/" anywhere), else from the file system. Throws std::runtime_error.
[[nodiscard]] QByteArray loadWaveform(const QString& path);
