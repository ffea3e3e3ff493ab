#pragma once

#include <QString>

// The order in which the library lists its files: paths compared without regard to letter case,
// code unit by code unit, the shorter path first when one is a prefix of the other.
[[nodiscard]] QString libraryOrderKey(const QString& path);
[[nodiscard]] bool libraryOrderLess(const QString& a, const QString& b);
