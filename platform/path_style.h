#pragma once

// How a host splits paths: on Windows both slashes separate components, elsewhere only "/".
enum class PathStyle { Posix, Windows };

// This host's style.
[[nodiscard]] PathStyle hostPathStyle();
