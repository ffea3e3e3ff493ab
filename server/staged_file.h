#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

// A file that takes the place of its target only when it is whole. It is written under a hidden
// temporary name in the target's folder, which the library scan never lists, and renamed over
// the target on commit, so a failure never leaves a torn file and an earlier file of the same
// name stays untouched until then; a link at the target is replaced, not written through.
// Destroyed without a commit, it removes its temporary file and the folders it created, so that
// a failed upload leaves the disk as it found it.
class StagedFile {
 public:
  // Creates the folder with any missing parents, and the temporary file. Throws on failure.
  StagedFile(const QString& folder, const QString& targetName);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void write(QByteArrayView bytes);
  // Closes the temporary file and renames it over the target. Throws on failure.
  void commit();

 private:
  void removeCreatedFolders();

  QString _target;
  QStringList _createdFolders;  // the deepest first
  QFile _file;
  bool _committed = false;
};
