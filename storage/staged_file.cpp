#include "staged_file.h"

#include "disk_sync.h"
#include "failure.h"
#include "file_sync.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace {
constexpr QLatin1StringView temporaryPrefix(".upload-");
constexpr QLatin1StringView temporarySuffix(".part");

bool isTemporaryName(const QString& name) {
  if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
    return false;
  const QStringView random =
      QStringView(name).sliced(temporaryPrefix.size()).chopped(temporarySuffix.size());
  // As temporaryNameIn() writes a random 64-bit number.
  return !random.isEmpty() && random.size() <= 16 &&
         std::all_of(random.begin(), random.end(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QString temporaryNameIn(const QString& folder) {
  const quint64 random = QRandomGenerator::global()->generate64();
  return folder + u'/' + temporaryPrefix + QString::number(random, 16) + temporarySuffix;
}

// The temporary names of this process's staged files.
struct OwnNames {
  std::mutex mutex;
  QSet<QString> names;
};
OwnNames& ownNames() {
  static OwnNames own;
  return own;
}
}  // namespace

StagedFile::OwnName::OwnName(const QString& path) : _name(QFileInfo(path).fileName()) {
  std::lock_guard lock(ownNames().mutex);
  ownNames().names.insert(_name);
}

StagedFile::OwnName::~OwnName() {
  std::lock_guard lock(ownNames().mutex);
  ownNames().names.remove(_name);
}

StagedFile::StagedFile(const QString& folder, const QString& targetName)
    : _target(folder + u'/' + targetName),
      _createdFolders(missingFolders(folder)),
      _file(temporaryNameIn(folder)),
      _ownName(_file.fileName()) {
  try {
    if (!QDir().mkpath(folder))
      fail("cannot create the folder", folder, QStringLiteral("mkpath failed"));
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
      fail("cannot create", _file.fileName(), _file.errorString());
  } catch (...) {
    removeCreatedFolders();
    throw;
  }
}

StagedFile::~StagedFile() {
  if (_committed)
    return;
  if (_file.exists())
    _file.remove();
  removeCreatedFolders();
}

void StagedFile::removeLeftovers(const QString& folder) {
  // First, so that a file set aside by a replace cut short is back before its new file goes.
  finishInterruptedReplaces(folder);
  QDirIterator entries(folder, {temporaryPrefix + u'*' + temporarySuffix},
                       QDir::Files | QDir::Hidden | QDir::System);
  while (entries.hasNext()) {
    const QString path = entries.next();
    const QFileInfo entry = entries.fileInfo();
    if (!entry.isFile() || entry.isSymLink() || !isTemporaryName(entry.fileName()))
      continue;
    // Held while removing: a staged file names itself here before it makes its file.
    std::lock_guard lock(ownNames().mutex);
    if (!ownNames().names.contains(entry.fileName()))
      QFile::remove(path);
  }
}

void StagedFile::removeCreatedFolders() {
  // Only while empty: another upload into the same folder may have begun meanwhile.
  for (const QString& folder : std::as_const(_createdFolders))
    if (!QDir().rmdir(folder))
      break;
}

void StagedFile::write(QByteArrayView bytes) {
  if (_file.write(bytes.data(), bytes.size()) != bytes.size())
    fail("cannot write", _file.fileName(), _file.errorString());
}

void StagedFile::commit() {
  // The bytes before the name: a power cut must never leave the target's name on a file whose
  // bytes never reached the disk.
  syncFile(_file);
  _file.close();
  if (_file.error() != QFileDevice::NoError)
    fail("cannot close", _file.fileName(), _file.errorString());
  replaceFile(_file.fileName(), _target);
  _committed = true;
  syncPlaced(QFileInfo(_target).path(), _createdFolders);
}
