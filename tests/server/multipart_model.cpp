#include "multipart_model.h"

#include <QUtf8StringView>
#include <algorithm>

namespace {
constexpr qsizetype maxHeaderSection = MultipartParser::maxPartHeaderBytes;

// Where the delimiter next occurs at or after `from`, or -1.
qsizetype find(const QByteArray& text, const QByteArray& delimiter, qsizetype from) {
  const auto found =
      std::search(text.cbegin() + from, text.cend(), delimiter.cbegin(), delimiter.cend());
  return found == text.cend() ? -1 : found - text.cbegin();
}

// Skips spaces and tabs, then wants CR LF; the position after it, or -1.
qsizetype spacesThenLineEnd(const QByteArray& text, qsizetype at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
    ++at;
  return text.mid(at, 2) == "\r\n" ? at + 2 : -1;
}

bool isToken(const QByteArray& name) {
  static const QByteArray extra = "!#$%&'*+-.^_`|~";
  return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.contains(c);
  });
}

QByteArray trimmed(QByteArray value) {
  while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove(0, 1);
  while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
    value.chop(1);
  return value;
}
}  // namespace

std::optional<std::vector<ModelPart>> modelParts(const QByteArray& body,
                                                 const QByteArray& boundary) {
  const QByteArray delimiter = "\r\n--" + boundary;
  // The first delimiter may open the body without its CR LF: read the body as if it had one.
  const QByteArray text = "\r\n" + body;
  qsizetype at = find(text, delimiter, 0);
  std::vector<ModelPart> parts;
  while (at >= 0) {
    at += delimiter.size();
    if (text.mid(at, 2) == "--")
      return spacesThenLineEnd(text, at + 2) >= 0 ? std::optional(parts) : std::nullopt;
    at = spacesThenLineEnd(text, at);
    if (at < 0)
      return std::nullopt;

    // Header lines up to the empty one, each ended by CR LF, all of them within the bound.
    ModelPart part;
    const qsizetype headersStart = at;
    for (;;) {
      const qsizetype lineFeed = text.indexOf('\n', at);
      if (lineFeed < 0 || lineFeed + 1 - headersStart > maxHeaderSection)
        return std::nullopt;
      if (lineFeed == at || text[lineFeed - 1] != '\r')
        return std::nullopt;
      const QByteArray line = text.sliced(at, lineFeed - 1 - at);
      at = lineFeed + 1;
      if (line.isEmpty())
        break;
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.first(std::max<qsizetype>(colon, 0));
      const QByteArray value = trimmed(line.sliced(colon + 1));
      if (colon < 0 || !isToken(name) || !QUtf8StringView(value).isValidUtf8())
        return std::nullopt;
      part.headers[name.toLower()] = QString::fromUtf8(value);
    }

    const qsizetype next = find(text, delimiter, at);
    if (next < 0)
      return std::nullopt;
    part.content = text.sliced(at, next - at);
    parts.push_back(std::move(part));
    at = next;
  }
  return std::nullopt;
}
