#include "staged_file_writer.h"

#include "failure.h"
#include "worker_job.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// What the loop and the writer thread share. The writer holds fileMutex while it works on the
// file, the loop only while it lets the file go; stateMutex guards the rest, briefly, and is
// never held while fileMutex is taken.
struct StagedFileWriter::Shared {
  Shared(const QString& folder, const QString& targetName, std::function<void()> wake)
      : file(std::in_place, folder, targetName), wakeUp(std::move(wake)) {}

  // Runs a step on the file, unless the loop has let it go or an earlier step failed; a failure
  // is kept for the loop.
  template <typename Step>
  void run(Step step) {
    std::lock_guard fileLock(fileMutex);
    {
      std::lock_guard lock(stateMutex);
      if (abandoned || failure)
        return;
    }
    try {
      step(*file);
    } catch (const FailureError& error) {
      keep(error.failure());
    } catch (const std::exception& error) {
      keep({FailureKind::Other, QString::fromUtf8(error.what())});
    } catch (...) {
      keep({FailureKind::Other, QStringLiteral("unknown failure")});
    }
  }

  void keep(Failure met) {
    std::lock_guard lock(stateMutex);
    failure = std::move(met);
  }

  std::mutex fileMutex;
  std::optional<StagedFile> file;
  std::function<void()> wakeUp;  // touched on the loop only

  std::mutex stateMutex;
  qsizetype queued = 0;  // bytes handed to the writer and not yet written
  std::optional<Failure> failure;
  // Blocks the writer has written, for the loop to fill again: a fresh block would cost a fault
  // for each of its pages at its first touch, more than the copy into it.
  std::vector<QByteArray> spareBlocks;
  bool loopWaits = false;  // ready() said no, and the loop waits for the wake-up
  bool abandoned = false;
  bool inPlace = false;
};

namespace {

// The server runs on the program's one event loop, the application's.
template <typename Shared>
void wakeLoop(const std::shared_ptr<Shared>& shared) {
  later(QCoreApplication::instance(), [weak = std::weak_ptr<Shared>(shared)] {
    if (const auto alive = weak.lock(); alive && alive->wakeUp)
      alive->wakeUp();
  });
}
}  // namespace

StagedFileWriter::StagedFileWriter(QThreadPool& writer, const QString& folder,
                                   const QString& targetName, std::function<void()> wakeUp)
    : _writer(writer), _shared(std::make_shared<Shared>(folder, targetName, std::move(wakeUp))) {}

StagedFileWriter::~StagedFileWriter() {
  _shared->wakeUp = nullptr;
  {
    std::lock_guard lock(_shared->stateMutex);
    _shared->abandoned = true;
  }
  std::lock_guard fileLock(_shared->fileMutex);
  _shared->file.reset();  // removes the temporary file unless it was committed
}

void StagedFileWriter::write(QByteArrayView bytes) {
  throwFailure();
  while (!bytes.isEmpty()) {
    if (_block.capacity() < blockBytes)
      _block = spareBlock();
    const qsizetype taken = std::min(bytes.size(), blockBytes - _block.size());
    _block.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
    if (_block.size() == blockBytes)
      handOff();
  }
}

QByteArray StagedFileWriter::spareBlock() {
  {
    std::lock_guard lock(_shared->stateMutex);
    if (!_shared->spareBlocks.empty()) {
      QByteArray block = std::move(_shared->spareBlocks.back());
      _shared->spareBlocks.pop_back();
      return block;
    }
  }
  QByteArray block;
  block.reserve(blockBytes);
  return block;
}

bool StagedFileWriter::ready() const {
  std::lock_guard lock(_shared->stateMutex);
  // After a failure the body is read on, so that the next write reports it.
  if (_shared->failure || _shared->queued < queueLimit)
    return true;
  _shared->loopWaits = true;
  return false;
}

void StagedFileWriter::handOff() {
  const qsizetype size = _block.size();
  {
    std::lock_guard lock(_shared->stateMutex);
    _shared->queued += size;
  }
  startOn(_writer, [shared = _shared, block = std::exchange(_block, {})]() mutable {
    shared->run([&](StagedFile& file) { file.write(block); });
    bool wake = false;
    {
      std::lock_guard lock(shared->stateMutex);
      shared->queued -= block.size();
      block.resize(0);  // keeps its memory
      shared->spareBlocks.push_back(std::move(block));
      wake = shared->loopWaits && (shared->failure || shared->queued < queueLimit);
      if (wake)
        shared->loopWaits = false;
    }
    if (wake)
      wakeLoop(shared);
  });
}

void StagedFileWriter::commit() {
  throwFailure();
  if (!_block.isEmpty())
    handOff();
  startOn(_writer, [shared = _shared] {
    shared->run([&](StagedFile& file) {
      file.commit();
      std::lock_guard lock(shared->stateMutex);
      shared->inPlace = true;
    });
    wakeLoop(shared);
  });
}

bool StagedFileWriter::inPlace() const {
  throwFailure();
  std::lock_guard lock(_shared->stateMutex);
  return _shared->inPlace;
}

void StagedFileWriter::throwFailure() const {
  std::optional<Failure> failure;
  {
    std::lock_guard lock(_shared->stateMutex);
    failure = _shared->failure;
  }
  if (failure)
    fail(std::move(*failure));
}
