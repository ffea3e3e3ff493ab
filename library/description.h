#pragma once

#include <QByteArray>
#include <QString>

// What a description file gives a card: its first line, and the rest joined with line feeds.
struct Description {
  QString title;
  QString content;

  friend bool operator==(const Description&, const Description&) = default;
};

// Decodes a description file: UTF-8 without its byte-order mark, CR LF read as LF.
// Throws std::runtime_error when the bytes are not valid UTF-8.
[[nodiscard]] Description parseDescription(const QByteArray& bytes);

// Decodes UTF-8 strictly. Throws std::runtime_error naming `what` on invalid bytes.
[[nodiscard]] QString decodeUtf8(const QByteArray& bytes, const char* what);
