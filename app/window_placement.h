#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWindow;

// Where the desktop window opens: at its usual size where the screen's available area (the
// taskbar excluded) holds it with its frame, smaller where it does not, and centred in that area,
// so that its frame lies wholly inside it. The result is the window's own area, without the frame.
[[nodiscard]] QRect fittedWindowGeometry(QSize usual, QRect available, QMargins frame);

// Shows `window`, at the size it was made with, in that place on its screen. Its frame is known
// once the platform has made the window, before it is shown.
void showFitted(QWindow& window);
