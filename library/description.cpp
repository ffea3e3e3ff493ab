#include "description.h"

#include <QStringDecoder>
#include <stdexcept>

QString decodeUtf8(const QByteArray& bytes, const char* what) {
  // Stateless, so a sequence cut off at the end counts as invalid too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw std::runtime_error(std::string(what) + " is not valid UTF-8");
  return text;
}

Description parseDescription(const QByteArray& bytes) {
  QString text = decodeUtf8(bytes, "description file");
  if (text.startsWith(QChar(0xFEFF)))  // the decoder may keep a byte-order mark; a title never does
    text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const qsizetype firstBreak = text.indexOf(u'\n');
  if (firstBreak < 0)
    return {text, QString()};
  return {text.first(firstBreak), text.sliced(firstBreak + 1)};
}
