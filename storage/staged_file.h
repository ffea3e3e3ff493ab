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
  // Removes from the folder the temporary files that staged files left when the program ended
  // before their commit (a power cut): regular files under a temporary name of this class's
  // making, nothing else. Those of this process's staged files, made meanwhile on another
  // thread, are never taken. A commit cut short in its replace is finished first
  // (finishInterruptedReplaces()), so that the old file keeps its name.
  static void removeLeftovers(const QString& folder);
  // Syncs the temporary file, renames it over the target and syncs the folders the rename and
  // any created folder changed, so that the file survives a power cut once this returns. Blocks
  // for as long as the disk takes. Throws on failure; once the rename is done the target stays.
  void commit();

 private:
  void removeCreatedFolders();

  // Counts the temporary file's name among this process's own while the staged file lives.
  class OwnName {
   public:
    explicit OwnName(const QString& path);
    ~OwnName();
    OwnName(const OwnName&) = delete;
    OwnName& operator=(const OwnName&) = delete;

   private:
    QString _name;
  };

  QString _target;
  QStringList _createdFolders;  // the deepest first
  QFile _file;
  OwnName _ownName;
  bool _committed = false;
};
