#include "request_record.h"

#include <QStringDecoder>

namespace {
bool isSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The length of a leading "scheme://", or 0 when the target does not begin with one.
qsizetype schemeAndSlashesLength(QByteArrayView target) {
  qsizetype i = 0;
  while (i < target.size() && isSchemeCharacter(target[i], i == 0))
    ++i;
  return i > 0 && target.sliced(i).startsWith("://") ? i + 3 : 0;
}

// The path and query of the target, whichever of the two absolute forms it has.
QByteArrayView pathAndQueryOf(QByteArrayView target) {
  if (target.startsWith('/'))
    return target;
  const qsizetype authorityStart = schemeAndSlashesLength(target);
  if (authorityStart == 0)
    throw BadRequest("the request URI is not absolute");
  qsizetype end = authorityStart;
  while (end < target.size() && target[end] != '/' && target[end] != '?')
    ++end;
  return target.sliced(end);
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-decodes a path or a query and checks that the result is UTF-8. A "/", "&" or "="
// never splits an escape or a UTF-8 sequence, so the whole text decodes exactly when each of its
// segments or parameters does.
void checkDecodes(QByteArrayView component, const char* what) {
  for (qsizetype i = 0; i < component.size(); ++i)
    if (component[i] == '%' && (i + 2 >= component.size() || !isHexDigit(component[i + 1]) ||
                                !isHexDigit(component[i + 2])))
      throw BadRequest(std::string("the request URI has a malformed escape in its ") + what);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  [[maybe_unused]] const QString decoded =
      decoder.decode(QByteArray::fromPercentEncoding(component.toByteArray()));
  if (decoder.hasError())
    throw BadRequest(std::string("the request URI's ") + what + " is not UTF-8");
}

}  // namespace

std::optional<QByteArray> RequestRecord::header(QByteArrayView name) const {
  std::optional<QByteArray> value;
  for (const auto& [fieldName, fieldValue] : headers) {
    if (name.compare(fieldName, Qt::CaseInsensitive) != 0)
      continue;
    if (value)
      *value += ',' + fieldValue;
    else
      value = fieldValue;
  }
  return value;
}

QByteArray RequestRecord::pathAndQuery() const {
  return query.isEmpty() ? path : path + '?' + query;
}

RequestRecord buildRequestRecord(QByteArray method, QByteArrayView target,
                                 std::vector<std::pair<QByteArray, QByteArray>> headers) {
  if (method.isEmpty())
    throw BadRequest("the request has no method");
  if (target.contains('#'))
    throw BadRequest("the request URI carries a fragment");
  const QByteArrayView pathAndQuery = pathAndQueryOf(target);
  const qsizetype queryMark = pathAndQuery.indexOf('?');
  QByteArray path = (queryMark < 0 ? pathAndQuery : pathAndQuery.first(queryMark)).toByteArray();
  QByteArray query =
      queryMark < 0 ? QByteArray() : pathAndQuery.sliced(queryMark + 1).toByteArray();
  if (path.isEmpty())
    path = "/";
  checkDecodes(path, "path");
  checkDecodes(query, "query");
  return {std::move(method), std::move(path), std::move(query), std::move(headers)};
}
