#pragma once

#include <QByteArray>
#include <QString>

// What a description file gives a card: its first line, and the rest joined with line feeds.
struct Description {
  QString title;
  QString content;

  friend bool operator==(const Description&, const Description&) = default;
};

// A description file is read this far and no further: far more than a card can show, and a file
// of any size (an upload may leave gigabytes) then costs the start no more than a small one.
inline constexpr qsizetype descriptionLimit = 64 * 1024;
// What the scan reads of a description file: one byte beyond the bound tells that the file goes
// on.
inline constexpr qsizetype descriptionBytesToRead = descriptionLimit + 1;
// What ends a description's text where the bound cut it.
inline constexpr char16_t descriptionCutMark = u'\u2026';

// Decodes the start of a description file, at most descriptionBytesToRead of its bytes: UTF-8
// without its byte-order mark, CR LF read as LF. Bytes beyond descriptionLimit mean that the file
// goes on: its text then ends at the last whole character within the bound, and the content (an
// empty one too, when the bound cut the title's line) ends with the cut mark. Fails through
// fail() (core/failure.h) when the bytes are not valid UTF-8 (a character cut by the bound is not
// counted as invalid).
[[nodiscard]] Description parseDescription(const QByteArray& bytes);

// Decodes UTF-8 strictly. Fails through fail(), naming `what`, on invalid bytes.
[[nodiscard]] QString decodeUtf8(QByteArrayView bytes, const char* what);
