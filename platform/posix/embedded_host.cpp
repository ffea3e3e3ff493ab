/*
 * Asks with one stat(), which follows links: a dangling link counts as absent.
 */
#include "embedded_host.h"

#include <sys/stat.h>

bool pathExists(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0;
}
