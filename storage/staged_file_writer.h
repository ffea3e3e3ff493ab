#pragma once

#include "staged_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class QThreadPool;

// A staged file written off the event loop: its bytes go in blocks, in order, to the upload
// writer thread (`writer`, a pool of one thread that writes the files of every upload), and the
// commit runs there after the last of them, so that neither a write the system holds back nor the
// final sync, close and rename ever holds the loop. At most queueLimit bytes wait for the writer;
// past it ready() is false, and the wake-up comes in a later turn of the loop once the writer has
// caught up, as it does once the commit is done. A small file too is committed there: the commit
// waits for the disk, which may take long.
class StagedFileWriter {
 public:
  static constexpr qsizetype blockBytes = 1 << 20;
  static constexpr qsizetype queueLimit = 8 * blockBytes;

  // Creates the folder and the temporary file at once (throws on failure, as StagedFile does).
  // The wake-up is called on the loop, never from within a call to this writer.
  StagedFileWriter(QThreadPool& writer, const QString& folder, const QString& targetName,
                   std::function<void()> wakeUp);
  // Without a commit that has finished, what still waits is dropped and the temporary file
  // removed; a write under way on the writer thread is waited for first.
  ~StagedFileWriter();
  StagedFileWriter(const StagedFileWriter&) = delete;
  StagedFileWriter& operator=(const StagedFileWriter&) = delete;

  // Throws the failure of an earlier write, once the writer has met it.
  void write(QByteArrayView bytes);
  // False while the writer is more than queueLimit behind.
  [[nodiscard]] bool ready() const;
  // Hands the rest and the commit to the writer.
  void commit();
  // After commit(): whether the file has replaced its target; throws when writing or committing
  // failed.
  [[nodiscard]] bool inPlace() const;

 private:
  struct Shared;
  [[nodiscard]] QByteArray spareBlock();
  void handOff();
  void throwFailure() const;

  QThreadPool& _writer;
  std::shared_ptr<Shared> _shared;
  QByteArray _block;  // the bytes not yet handed to the writer, less than a block
};
