#pragma once

#include "routing.h"

// The handler of POST "/upload": stores the first part of a multipart/form-data body that
// carries a file name in the library folder, under that name's final path component.
[[nodiscard]] std::unique_ptr<RequestHandler> uploadHandler();
