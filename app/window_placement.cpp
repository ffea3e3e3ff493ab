/*
 * Fits a window and its frame into the screen's available area, then shows it.
 */
#include "window_placement.h"

#include <QScreen>
#include <QWindow>

QRect fittedWindowGeometry(QSize usual, QRect available, QMargins frame) {
  const QRect room = available.marginsRemoved(frame);
  // A usual 1280 × 800 in a room of 1366 × 698 becomes 1280 × 698.
  QRect window(QPoint(), usual.boundedTo(room.size()));
  window.moveCenter(room.center());
  return window;
}

void showFitted(QWindow& window) {
  window.create();
  window.setGeometry(fittedWindowGeometry(window.size(), window.screen()->availableGeometry(),
                                          window.frameMargins()));
  window.show();
}
