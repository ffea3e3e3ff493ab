/*
 * Pairs the fixed address and port; both limits keep their defaults.
 */
#include "generator_endpoint.h"

GeneratorEndpoint fixedGeneratorEndpoint() {
  return {QHostAddress(QString::fromLatin1(generatorHost)), generatorPort};
}
