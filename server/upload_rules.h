#pragma once

#include "path_rules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The upload handler's rules for a form's content type and a part's file name, as pure functions.

// The content type announces a form: its first 19 characters are "multipart/form-data", exactly.
[[nodiscard]] bool isFormDataType(QByteArrayView contentType);

// The text after the first "boundary=", up to the next "boundary=" or the end, used exactly as
// found; nothing when the value holds no "boundary=".
[[nodiscard]] std::optional<QByteArray> boundaryOf(QByteArrayView contentType);

// The first match of filename="([^"]+)" in a content-disposition value: the text between the
// quotes. Case-sensitive; no escapes; the extended form filename*= is not looked at.
[[nodiscard]] std::optional<QString> clientFileNameOf(const QString& disposition);

// The client file name's final path component, after its last "/" or "\"; empty when that is
// "", "." or "..", which count as no file name.
[[nodiscard]] QString storedNameOf(const QString& clientFileName);

// Why the file system of a host with this path style cannot take the name (a NUL anywhere; on
// Windows also control characters, <>:"|?*, reserved device names and a trailing dot or space);
// empty when it can.
[[nodiscard]] QString fileNameProblem(const QString& name, PathStyle style);
