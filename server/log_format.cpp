/*
 * Builds the log's texts by appending to byte arrays. The fields of the times go through one digit
 * writer that pads with zeros; the timestamp and the elapsed time are put together from it, and
 * the access line, error record and error block from those. Text from a request or a failure
 * description is escaped as it is inserted, before any padding or joining. The functions keep no
 * state between calls.
 */
#include "log_format.h"

#include "calendar_time.h"

#include <ctime>

namespace {
// The digits come out lowest first, so they are collected and then written backwards: 7 with width
// 2 gives "07". The width is a minimum and cuts nothing off. The value must not be negative, as
// its remainders would then be no digits.
void appendDigits(QByteArray& out, long long value, int width) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = char('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = count; i < width; ++i)
    out.append('0');
  while (count > 0)
    out.append(digits[--count]);
}

void appendEscaped(QByteArray& out, uchar byte) {
  static constexpr char hex[] = "0123456789abcdef";
  out.append("\\x");
  out.append(hex[byte >> 4]);
  out.append(hex[byte & 0xF]);
}

QByteArray padded(const QByteArray& text, qsizetype width, bool onTheLeft) {
  if (text.size() >= width)
    return text;
  const QByteArray fill(width - text.size(), ' ');
  return onTheLeft ? fill + text : text + fill;
}
}  // namespace

LocalTime toLocalTime(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(instant.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  // The cast rounds towards zero, so an instant before 1970 steps one second back to keep the
  // microseconds in 0 to 999999: -0.25 s becomes second -1 and 750000 microseconds.
  if (seconds > sinceEpoch)
    seconds -= std::chrono::seconds(1);
  const std::tm parts = localCalendar(std::time_t(seconds.count()));
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          int((sinceEpoch - seconds).count())};
}

QByteArray formatTimestamp(const LocalTime& time, char separator) {
  QByteArray out;
  out.reserve(26);
  appendDigits(out, time.year, 4);
  out.append('-');
  appendDigits(out, time.month, 2);
  out.append('-');
  appendDigits(out, time.day, 2);
  out.append(separator);
  appendDigits(out, time.hour, 2);
  out.append(':');
  appendDigits(out, time.minute, 2);
  out.append(':');
  appendDigits(out, time.second, 2);
  out.append('.');
  appendDigits(out, time.microsecond / 1000, 3);
  // 120000 microseconds end as ".120", 120045 as ".120045".
  if (time.microsecond % 1000 != 0)
    appendDigits(out, time.microsecond % 1000, 3);
  return out;
}

// For example, 3661000005 microseconds give "1:01:01.000005".
QByteArray formatElapsed(std::chrono::microseconds elapsed) {
  const long long total = elapsed.count();
  QByteArray out;
  appendDigits(out, total / 3'600'000'000LL, 1);
  out.append(':');
  appendDigits(out, total / 60'000'000LL % 60, 2);
  out.append(':');
  appendDigits(out, total / 1'000'000LL % 60, 2);
  out.append('.');
  appendDigits(out, total % 1'000'000LL, 6);
  return out;
}

QByteArray escapedControls(QByteArrayView text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto byte = uchar(text[i]);
    // In UTF-8 the C1 characters are the pairs C2 80 to C2 9F; other pairs that begin with C2,
    // such as C2 A9, are copied unchanged.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) >= 0x80 &&
                    uchar(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F) {
      appendEscaped(out, byte);
    } else if (c1) {
      appendEscaped(out, byte);
      appendEscaped(out, uchar(text[++i]));
    } else {
      out.append(char(byte));
    }
  }
  return out;
}

QByteArray accessLine(const RequestSummary& request, int status) {
  QByteArray line = formatTimestamp(request.start, 'T');
  line += ' ';
  // Fifteen columns hold an elapsed time with two-digit hours; a longer one widens the line rather
  // than being cut.
  line += padded(formatElapsed(request.elapsed), 15, true);
  line += ' ';
  line += padded(escapedControls(request.method), 7, false);
  line += " [";
  line += QByteArray::number(status);
  line += "] ";
  line += escapedControls(request.pathAndQuery);
  line += '\n';
  return line;
}

QByteArray errorRecord(const RequestSummary& request, const HandlerFailure& failure) {
  QByteArray record = "[ERROR] " + formatTimestamp(request.start, ' ');
  record += '\t' + formatElapsed(request.elapsed) + '\t' + escapedControls(request.method) + '\t' +
            escapedControls(request.pathAndQuery) + '\n';
  record += escapedControls(failure.description) + '\n' + failure.trace + '\n';
  return record;
}

// The message goes in as it is because its line breaks are wanted: the message functions below
// escape their fields before joining them.
QByteArray errorBlock(const LocalTime& now, const QByteArray& message,
                      const HandlerFailure& failure) {
  return "ERROR - " + formatTimestamp(now, ' ') + '\n' + message + '\n' + failure.trace + '\n';
}

QByteArray handlerFailureMessage(const RequestSummary& request, const HandlerFailure& failure) {
  return escapedControls(request.method) + ' ' + escapedControls(request.pathAndQuery) +
         "\nError thrown by handler.\n" + escapedControls(failure.description);
}

QByteArray parseFailureMessage(const HandlerFailure& failure) {
  return "Error parsing request.\n" + escapedControls(failure.description);
}

QByteArray asynchronousFailureMessage(const HandlerFailure& failure) {
  return "Asynchronous error\n" + escapedControls(failure.description);
}
