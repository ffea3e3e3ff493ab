#include "library_order.h"

QString libraryOrderKey(const QString& path) { return path.toLower(); }

bool libraryOrderLess(const QString& a, const QString& b) {
  // QString's operator< compares UTF-16 code units by value, shorter prefix first.
  return libraryOrderKey(a) < libraryOrderKey(b);
}
