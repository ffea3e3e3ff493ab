/*
 * Names the QML pages of the home screen and turns a tapped card into a send, ignoring positions
 * outside the current entry list, which may have been cleared since.
 */
#include "home_build.h"

namespace {
QUrl page(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Vemradyne/Home/") + QLatin1String(file));
}
}  // namespace

QUrl MyHomeStateBuilder::getBodyFiles() const { return page("FilesPage.qml"); }

QUrl MyHomeStateBuilder::getBodyInfos() const { return page("SettingsPage.qml"); }

void MyHomeStateBuilder::_onCardTapped(qint64 position) {
  if (position < 0 || position >= entries().size())
    return;
  const LibraryEntry& entry = entries().at(position);
  sendFile(neg() ? entry.neg : entry.binary, position);
}
