/*
 * Bytes go into a randomly named temporary file beside the target, and a rename then puts it in
 * the target's place. The constructor notes which folders are missing, makes them and opens the
 * file; write() appends to it; commit() closes and renames it. Until _committed is set, the
 * destructor undoes the file and those folders. Failures are raised through fail().
 */
#include "staged_file.h"

#include "failure.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
constexpr QLatin1StringView temporaryPrefix(".upload-");
constexpr QLatin1StringView temporarySuffix(".part");

QString temporaryNameIn(const QString& folder) {
  const quint64 random = QRandomGenerator::global()->generate64();
  return folder + u'/' + temporaryPrefix + QString::number(random, 16) + temporarySuffix;
}

// Replaces `to` by `from` in one step; a link at `to` is replaced itself.
void renameOver(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  if (!MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                   MOVEFILE_REPLACE_EXISTING))
    fail("cannot replace", to, QStringLiteral("error %1").arg(GetLastError()));
#else
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    fail("cannot replace", to, QString::fromLocal8Bit(std::strerror(errno)));
#endif
}
}  // namespace

StagedFile::StagedFile(const QString& folder, const QString& targetName)
    : _target(folder + u'/' + targetName), _file(temporaryNameIn(folder)) {
  // Runs before mkpath, while the gaps still show: with only /lib present, /lib/a/b records
  // /lib/a/b and then /lib/a, the order in which rmdir can remove them.
  for (QString missing = QDir::cleanPath(folder); !QFileInfo::exists(missing);
       missing = QFileInfo(missing).path())
    _createdFolders.append(missing);
  try {
    if (!QDir().mkpath(folder))
      fail("cannot create the folder", folder, QStringLiteral("mkpath failed"));
    // NewOnly fails on a name already taken instead of overwriting that file.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
      fail("cannot create", _file.fileName(), _file.errorString());
  } catch (...) {
    // A constructor that throws gets no destructor call, so the folders are removed here.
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
  _file.close();
  if (_file.error() != QFileDevice::NoError)
    fail("cannot close", _file.fileName(), _file.errorString());
  renameOver(_file.fileName(), _target);
  // Set only after the rename, so that a failed one still leaves the temporary file to the
  // destructor.
  _committed = true;
}
