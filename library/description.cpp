#include "description.h"

#include "failure.h"

#include <QStringDecoder>

namespace {
// How many bytes at the end of `bytes` start a character that a cut left unfinished: a lead byte
// with fewer continuation bytes after it than it announces. A byte that can lead no character is
// kept, so that it is still found invalid.
qsizetype unfinishedCharacter(QByteArrayView bytes) {
  for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = uchar(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80)
      continue;  // a continuation byte: its lead lies further back
    if (byte < 0xC2 || byte > 0xF4)
      return 0;
    const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return length > back ? back : 0;
  }
  return 0;
}
}  // namespace

QString decodeUtf8(QByteArrayView bytes, const char* what) {
  // Stateless, so a sequence cut off at the end counts as invalid too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    fail({FailureKind::Other, QString::fromUtf8(what) + QStringLiteral(" is not valid UTF-8")});
  return text;
}

Description parseDescription(const QByteArray& bytes) {
  const bool cut = bytes.size() > descriptionLimit;
  QByteArrayView kept(bytes);
  if (cut) {
    kept.truncate(descriptionLimit);
    kept.chop(unfinishedCharacter(kept));
  }
  QString text = decodeUtf8(kept, "description file");
  if (text.startsWith(QChar(0xFEFF)))  // the decoder may keep a byte-order mark; a title never does
    text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (cut && text.endsWith(u'\r'))  // the first half of a line break whose LF the bound cut off
    text.chop(1);
  Description description;
  const qsizetype firstBreak = text.indexOf(u'\n');
  if (firstBreak < 0) {
    description.title = text;
  } else {
    description.title = text.first(firstBreak);
    description.content = text.sliced(firstBreak + 1);
  }
  if (cut)
    description.content += descriptionCutMark;
  return description;
}
