#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// The headers of one part: names in lower case, values decoded from UTF-8; a later header of a
// name replaces an earlier one.
using PartHeaders = std::map<QByteArray, QString>;

// What the parser tells about the parts, in the order of the body.
class MultipartReceiver {
 public:
  virtual ~MultipartReceiver() = default;
  // A part's headers are complete; true asks for its content.
  [[nodiscard]] virtual bool partBegins(const PartHeaders& headers) = 0;
  // The next bytes of the content of a part that was asked for, exactly as sent.
  virtual void partContent(QByteArrayView bytes) = 0;
};

// The body breaks the multipart syntax.
class MultipartSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a multipart body (RFC 2046) into parts as its bytes arrive, in pieces of any size. Of the
// body it holds only the headers of the part being read (at most maxPartHeaderBytes of them); the
// content goes to the receiver as it arrives, never kept. The search for the delimiter takes time
// linear in the body whatever the boundary, so that no body can hold the event loop. The delimiter
// is CR LF "--" boundary; the first may open the body without its CR LF; text before the first and
// after the closing delimiter is ignored. Throws MultipartSyntaxError where the body breaks the
// syntax; whatever the receiver throws passes through.
class MultipartParser {
 public:
  MultipartParser(const QByteArray& boundary, MultipartReceiver& receiver);
  MultipartParser(const MultipartParser&) = delete;
  MultipartParser& operator=(const MultipartParser&) = delete;

  void feed(QByteArrayView bytes);
  // The body has ended; throws unless the closing delimiter and its CR LF were seen.
  void finish() const;

  // A part's headers beyond this many bytes are refused, so that memory stays bounded.
  static constexpr qsizetype maxPartHeaderBytes = 16 * 1024;

 private:
  enum class State {
    Preamble,          // before the first delimiter: searching, discarding
    AfterDelimiter,    // "--", or optional spaces and tabs, then CR LF
    DelimiterPadding,  // after a space or tab: more of them, then CR LF
    AfterDelimiterCr,
    ClosingDash,   // the second "-" of the closing delimiter
    AfterClosing,  // optional spaces and tabs, then CR LF
    AfterClosingCr,
    Headers,
    Content,  // searching, handing the content on
    Epilogue,
  };

  [[nodiscard]] qsizetype search(QByteArrayView bytes, qsizetype from);
  void pass(QByteArrayView bytes);
  [[nodiscard]] qsizetype headerBytes(QByteArrayView bytes, qsizetype from);
  void headerLine();
  void delimiterEnding(char c);
  void spacesThenCr(char c, State afterCr, const char* failure);
  void expect(char c, char wanted, State next, const char* failure);

  const QByteArray _delimiter;
  // For each length of a matched beginning of the delimiter, the longest shorter beginning that
  // also ends it: where the search goes on after a mismatch without looking back at any byte.
  const std::vector<int> _fallback;
  MultipartReceiver& _receiver;
  State _state = State::Preamble;
  // How much of the delimiter the last bytes seen match. Those bytes are held back: they are
  // content only once the match fails, and as they equal the delimiter's beginning they need no
  // copy of their own.
  qsizetype _matched;
  QByteArray _line;  // the header line being read
  qsizetype _headerBytes = 0;
  PartHeaders _headers;
  bool _contentWanted = false;
};
