#pragma once

#include <QSocketNotifier>

// Where a system's socket notifications leave out something a connection waits for, the notifier
// is told it by other means, as an activation like the system's own, while it stays on. The
// socket calls these right after it turns a notifier on.
namespace NotifierGaps {

// `writeNotifier` waits for the outcome of a connection attempt.
void awaitConnectOutcome(QSocketNotifier& writeNotifier);
// `notifier` waits for what is pending already as well as for what comes.
void awaitPending(QSocketNotifier& notifier);
// `readNotifier` waits for what is pending and what comes on a connection whose sending side
// this side has closed.
void awaitReadingAfterShutdown(QSocketNotifier& readNotifier);

}  // namespace NotifierGaps
