/*
 * Picks by path where a waveform's bytes come from and hides the choice behind one interface. The
 * sender opens a source once, reads until it gets 0, then asks whether the bytes stayed unchanged.
 */
#include "waveform_source.h"

#include "asset_store.h"
#include "failure.h"
#include "read_only_file.h"

#include <stdexcept>
#include <utility>

namespace {
class FileSource final : public WaveformSource {
 public:
  explicit FileSource(const QString& path) : _file(path) {}
  [[nodiscard]] qint64 read(char* into, qint64 capacity) override {
    return _file.read(into, capacity);
  }
  [[nodiscard]] bool unchanged() const override { return _file.unchanged(); }

 private:
  ReadOnlyFile _file;
};

// The store is built into the program: what it holds never changes.
class AssetSource final : public WaveformSource {
 public:
  explicit AssetSource(std::unique_ptr<QIODevice> item) : _item(std::move(item)) {}
  [[nodiscard]] qint64 read(char* into, qint64 capacity) override {
    const qint64 count = _item->read(into, capacity);
    // QIODevice reports an error as -1. The sender's loop runs only while the count is above 0, so
    // it would take that for the end and pass a part off as whole.
    if (count < 0)
      fail({FailureKind::Unreadable, _item->errorString()});
    return count;
  }
  [[nodiscard]] bool unchanged() const override { return true; }

 private:
  std::unique_ptr<QIODevice> _item;
};
}  // namespace

std::unique_ptr<WaveformSource> openWaveform(const QString& path) {
  if (!AssetStore::isAssetPath(path))
    return std::make_unique<FileSource>(path);
  return std::make_unique<AssetSource>(AssetStore::open(path));
}
