#include "first_frame_mark.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQuickWindow>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void markFirstFrame(QQuickWindow& window) {
  const QString path = qEnvironmentVariable("VEMRADYNE_FIRST_FRAME_MARK");
  if (path.isEmpty())
    return;
  // The render thread says a frame is on the screen; the mark is made on the loop.
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [path] {
        QFile mark(path);
        if (!mark.open(QIODevice::WriteOnly))
          qCWarning(lcApp) << "cannot mark the first frame in" << path << mark.errorString();
      },
      Qt::SingleShotConnection);
}
