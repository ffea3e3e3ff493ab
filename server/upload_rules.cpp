/*
 * Text checks that turn a form's headers into a boundary and a storable file name. The upload
 * handler passes the content type through isFormDataType() and boundaryOf(). For a part,
 * clientFileNameOf() then extracts the quoted name, storedNameOf() cuts it to its last component
 * and fileNameProblem() judges the result. An absent or empty name makes the handler skip the
 * part, while a problem text makes the upload fail.
 */
#include "upload_rules.h"

#include <QStringList>

namespace {
constexpr QByteArrayView formDataType = "multipart/form-data";
constexpr QByteArrayView boundaryParameter = "boundary=";
constexpr QStringView fileNameOpening = u"filename=\"";

bool isWindowsDeviceName(const QString& name) {
  static const QStringList fixed{"CON", "PRN", "AUX", "NUL"};
  // Windows reserves device names with an extension too, so "nul.tar.gz" is judged by its stem
  // "NUL".
  const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
  if (fixed.contains(stem))
    return true;
  // The size test comes first so that stem[3] exists; "COM1" matches, "COM10" does not.
  return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) &&
         stem[3] >= u'1' && stem[3] <= u'9';
}

QString windowsProblem(const QString& name) {
  for (QChar c : name) {
    if (c.unicode() < 0x20)
      return QStringLiteral("it contains a control character");
    if (QStringView(u"<>:\"|?*").contains(c))
      return QStringLiteral("it contains the character %1").arg(c);
  }
  if (isWindowsDeviceName(name))
    return QStringLiteral("it is a reserved device name");
  if (name.endsWith(u'.') || name.endsWith(u' '))
    return QStringLiteral("it ends in a dot or a space");
  return {};
}
}  // namespace

bool isFormDataType(QByteArrayView contentType) { return contentType.startsWith(formDataType); }

std::optional<QByteArray> boundaryOf(QByteArrayView contentType) {
  const qsizetype first = contentType.indexOf(boundaryParameter);
  if (first < 0)
    return std::nullopt;
  const qsizetype start = first + boundaryParameter.size();
  const qsizetype next = contentType.indexOf(boundaryParameter, start);
  return (next < 0 ? contentType.sliced(start) : contentType.sliced(start, next - start))
      .toByteArray();
}

std::optional<QString> clientFileNameOf(const QString& disposition) {
  // An empty filename="" does not end the search: filename=""; filename="a" yields "a".
  for (qsizetype at = disposition.indexOf(fileNameOpening); at >= 0;
       at = disposition.indexOf(fileNameOpening, at + 1)) {
    const qsizetype start = at + fileNameOpening.size();
    const qsizetype end = disposition.indexOf(u'"', start);
    if (end < 0)
      return std::nullopt;  // no closing quote here, so none for any later opening either
    if (end > start)
      return disposition.sliced(start, end - start);
  }
  return std::nullopt;
}

QString storedNameOf(const QString& clientFileName) {
  const qsizetype lastSeparator =
      std::max(clientFileName.lastIndexOf(u'/'), clientFileName.lastIndexOf(u'\\'));
  // Without a separator lastSeparator is -1 and the whole name is kept; "C:\dir/a.txt" gives
  // "a.txt" whatever system the client runs.
  QString name = clientFileName.sliced(lastSeparator + 1);
  if (name == u"." || name == u"..")
    return {};
  return name;
}

QString fileNameProblem(const QString& name, PathStyle style) {
  if (name.contains(QChar(0)))
    return QStringLiteral("it contains a NUL character");
  return style == PathStyle::Windows ? windowsProblem(name) : QString();
}
