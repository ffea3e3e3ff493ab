#pragma once

#include <QMetaObject>
#include <utility>

// Runs `step` on the event loop of `context`'s thread, after the turn in which it is asked for,
// and not at all once `context` is gone: how a step is cut off the turn that asks for it (a
// failure told in the caller's next turn, a long job split into turns, a result handed back to
// the loop from a worker thread). `step` is a callable or a member function of the context.
template <typename Context, typename Step>
void later(Context* context, Step&& step) {
  QMetaObject::invokeMethod(context, std::forward<Step>(step), Qt::QueuedConnection);
}
