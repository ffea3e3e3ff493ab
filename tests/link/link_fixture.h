#pragma once

#include "file_sync.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>

// Bytes that show a shifted, dropped or repeated block: no two 256-byte windows are alike.
inline QByteArray varied(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 256) & 0xff);
  return bytes;
}

// How much of a file's end the change "overwrite" writes over.
inline constexpr qsizetype overwrittenTail = 4096;

// Changes the file at `path` as another program might while it is held or sent: "truncate" cuts
// it to nothing, "overwrite" writes over its last overwrittenTail bytes in place, "append" adds a
// byte, "rename" puts another file in its place by renaming it over its name, as an upload does.
// Whether it succeeded.
inline bool changeFile(const QString& path, const QString& change) {
  QFile file(path);
  if (change == u"truncate")
    return file.resize(0);
  if (change == u"overwrite")
    return file.open(QIODevice::ReadWrite) && file.seek(file.size() - overwrittenTail) &&
           file.write(QByteArray(overwrittenTail, 'X')) == overwrittenTail;
  if (change == u"append")
    return file.open(QIODevice::Append) && file.write("!") == 1;
  if (change == u"rename") {
    QFile other(path + QStringLiteral(".upload"));
    if (!other.open(QIODevice::WriteOnly) || other.write("other") != 5)
      return false;
    other.close();
    try {
      replaceFile(other.fileName(), path);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  return false;
}
