#pragma once

#include <QQuickImageProvider>

// The screen's icons ("image://icons/<name>" for icons/<name>.svg of the home screen), drawn
// straight from their SVG at the size asked for. Going around Qt's image readers keeps the
// start-up from loading every image-format plugin for the few icons of the first frame.
class IconProvider : public QQuickImageProvider {
 public:
  static constexpr char name[] = "icons";

  IconProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
