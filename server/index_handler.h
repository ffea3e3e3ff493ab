#pragma once

#include "routing.h"

// The handler of GET "/": the upload page from the asset store, read at the first request and
// kept for the life of the process.
[[nodiscard]] std::unique_ptr<RequestHandler> indexHandler();
