#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Why a waveform could not be loaded: it is not there at all, or it is there and cannot be read.
class WaveformUnreadable final : public std::runtime_error {
 public:
  WaveformUnreadable(const std::string& what, bool missing)
      : std::runtime_error(what), _missing(missing) {}
  [[nodiscard]] bool missing() const { return _missing; }

 private:
  bool _missing;
};

// Reads a waveform whole, exactly as stored: from the asset store when the path names an asset
// (it contains "assets/" anywhere), else from the file system. Throws WaveformUnreadable.
[[nodiscard]] QByteArray loadWaveform(const QString& path);
