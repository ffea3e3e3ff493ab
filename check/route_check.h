#pragma once

#include "check_line.h"

#include <QHostAddress>

// Which interface and source address the system would use to reach the generator, as
// `ip route get` would tell. Only a link-local source address can reach a link-local generator.
[[nodiscard]] CheckLine checkRouteTo(const QHostAddress& generator, quint16 port);
