#pragma once

#include "multipart_parser.h"

#include <QByteArray>
#include <optional>
#include <vector>

// The multipart rules written out plainly over a whole body, as a second opinion on the
// streaming parser: the same boundary rule, a different way of reading. Nothing of the parser
// is used but its types.
struct ModelPart {
  PartHeaders headers;
  QByteArray content;
};

// The parts of the body in order, or nothing when the body breaks the syntax.
[[nodiscard]] std::optional<std::vector<ModelPart>> modelParts(const QByteArray& body,
                                                               const QByteArray& boundary);
