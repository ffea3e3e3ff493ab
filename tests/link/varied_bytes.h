#pragma once

#include <QByteArray>

// Bytes that show a shifted, dropped or repeated block: no two 256-byte windows are alike.
inline QByteArray varied(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 256) & 0xff);
  return bytes;
}
