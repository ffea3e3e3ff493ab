#pragma once

class QQuickWindow;

// Tells whoever started the program that WINDOW has drawn its first frame: the file that
// VEMRADYNE_FIRST_FRAME_MARK names is made once that frame is on the screen. The kiosk launcher
// reads it to tell a display that never drew (its fall-back's case) from a program that drew and
// then ended (systemd's to start again). Nothing is done when the variable is not set.
void markFirstFrame(QQuickWindow& window);
