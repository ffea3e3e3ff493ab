#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// A received request as every stage after the listener sees it: the method as received, the
// path and query as written in its URI, and its header fields. The body is not part of the
// record: it reaches the handler as it arrives.
struct RequestRecord {
  QByteArray method;
  QByteArray path;
  QByteArray query;  // the text after "?", empty when there is none
  std::vector<std::pair<QByteArray, QByteArray>> headers;

  // The header's value, the name compared without regard to case; a name that occurs several
  // times reads as its values joined with ",".
  [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
  // The path, then "?" and the query when the query is not empty: how the log names a request.
  [[nodiscard]] QByteArray pathAndQuery() const;
};

// The method or the URI of a request is unusable; the client gets 400 "Bad Request".
class BadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the record of a request from its request line and fields. The URI must be absolute
// (a path from the root, or a full http URI), carry no fragment, and its path segments and
// query parameters must decode as percent-encoded UTF-8. Throws BadRequest otherwise.
[[nodiscard]] RequestRecord buildRequestRecord(
    QByteArray method, QByteArrayView target,
    std::vector<std::pair<QByteArray, QByteArray>> headers);
