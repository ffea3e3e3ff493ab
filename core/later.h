#pragma once

#include "thread_handoff.h"

#include <QMetaObject>
#include <functional>
#include <type_traits>
#include <utility>

namespace LaterDetail {
// The step as Qt holds it until the loop runs it. Qt moves it into its queued call last of all:
// the hand-off is told there, at the address the loop then runs it (or drops it) at.
template <typename Step>
class HandedStep {
 public:
  explicit HandedStep(Step step) : _step(std::move(step)) {}
  HandedStep(HandedStep&& other) noexcept(std::is_nothrow_move_constructible_v<Step>)
      : _step(std::move(other._step)) {
    handOff(this);
  }
  HandedStep(const HandedStep&) = delete;
  HandedStep& operator=(const HandedStep&) = delete;
  HandedStep& operator=(HandedStep&&) = delete;
  ~HandedStep() { takeOver(this); }

  void operator()() {
    takeOver(this);
    _step();
  }

 private:
  Step _step;
};
}  // namespace LaterDetail

// Runs `step` on the event loop of `context`'s thread, after the turn in which it is asked for,
// and not at all once `context` is gone: how a step is cut off the turn that asks for it (a
// failure told in the caller's next turn, a long job split into turns, a result handed back to
// the loop from a worker thread). `step` is a callable or a member function of the context.
template <typename Context, typename Step>
void later(Context* context, Step&& step) {
  if constexpr (std::is_member_function_pointer_v<std::decay_t<Step>>) {
    later(context, [context, step] { std::invoke(step, context); });
  } else {
    QMetaObject::invokeMethod(context,
                              LaterDetail::HandedStep<std::decay_t<Step>>(std::forward<Step>(step)),
                              Qt::QueuedConnection);
  }
}
