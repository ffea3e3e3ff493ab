#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

// The application's packaged, read-only store of named items ("assets/index.html", ...).
// A key that is an absolute file path is answered with that file.
namespace AssetStore {

// Whether a path names an asset rather than a file: it contains "assets/" anywhere.
[[nodiscard]] bool isAssetPath(const QString& path);

// Fails through fail() (core/failure.h) when the item cannot be read: of kind Missing when the
// store holds no such item.
[[nodiscard]] QByteArray readBytes(const QString& key);
// The item open for reading from its start, for a reader that takes it in parts; fails as
// readBytes does.
[[nodiscard]] std::unique_ptr<QIODevice> open(const QString& key);
// At most `count` bytes from the item's start, read no further; fails as readBytes does.
[[nodiscard]] QByteArray readStart(const QString& key, qint64 count);
// The same as readBytes, decoded as UTF-8; invalid bytes fail.
[[nodiscard]] QString readText(const QString& key);

// The picture a card shows when its waveform has no thumbnail, or its thumbnail cannot be loaded.
inline constexpr char defaultThumbnail[] = "assets/vemra.png";

}  // namespace AssetStore
