/*
 * Decides by one pathExists() test on the launcher's path.
 */
#include "define.h"

#include "embedded_host.h"

bool isEmbeddedHost() { return pathExists(embeddedLauncherPath); }
