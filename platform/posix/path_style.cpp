/*
 * Answers with the POSIX style, where only "/" separates components.
 */
#include "path_style.h"

PathStyle hostPathStyle() { return PathStyle::Posix; }
