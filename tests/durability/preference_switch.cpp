// Changes the polarity preference as the switch does, through the program's preference store,
// and returns once the store has finished writing. Usage: preference-switch FOLDER true|false
#include "preference_store.h"
#include "worker_pools.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER true|false\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  {
    WorkerPools pools;
    JsonPreferenceFile store([folder] { return folder; }, pools.preferenceWriting);
    store.writeBool(QStringLiteral("neg"), qstrcmp(argv[2], "true") == 0);
  }  // the store waits for its writes
  return 0;
}
