#include "notifier_gaps.h"

// poll() tells a notifier whatever holds while it is on, however long it has held: nothing is
// left out.
namespace NotifierGaps {

void awaitConnectOutcome(QSocketNotifier&) {}
void awaitPending(QSocketNotifier&) {}
void awaitReadingAfterShutdown(QSocketNotifier&) {}

}  // namespace NotifierGaps
