/*
 * Sets the program up in two stages. What Qt reads while the application object is constructed,
 * such as the platform name, goes into the environment beforehand; the fonts and the QML scene
 * need that object and follow it. The second stage loads the root window, hooks the first-frame
 * mark to it and then shows it either full screen or fitted to the desktop.
 */
#include "my_app.h"

#include "define.h"
#include "first_frame_mark.h"
#include "home_build.h"
#include "host_start.h"
#include "icon_provider.h"
#include "window_placement.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vemradyne_HomePlugin)
Q_IMPORT_QML_PLUGIN(Vemradyne_AppPlugin)

// What the program says as it starts; shown unless turned off
// (QT_LOGGING_RULES="vemradyne.app.info=false").
Q_LOGGING_CATEGORY(lcApp, "vemradyne.app", QtInfoMsg)

namespace {
constexpr char fontFamily[] = "NotoSansSC";

// The embedded Simplified Chinese faces of Noto Sans CJK answer to the family name the screens ask
// for.
void registerEmbeddedFonts() {
  for (const char* file :
       {":/assets/fonts/NotoSansSC-Regular.otf", ":/assets/fonts/NotoSansSC-Bold.otf"}) {
    QFile font(QString::fromLatin1(file));
    if (!font.open(QIODevice::ReadOnly))
      continue;
    // Resource data stays mapped for the program's life, so the database may keep using it.
    const uchar* data = font.map(0, font.size());
    const int id = QFontDatabase::addApplicationFontFromData(
        data ? QByteArray::fromRawData(reinterpret_cast<const char*>(data), font.size())
             : font.readAll());
    // The "Mono" test matters: "Noto Sans CJK SC" becomes a substitute, while "Noto Sans Mono CJK
    // SC" ends alike but is passed over. A font that could not be added has the id -1 and yields
    // no families.
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (family.endsWith(QLatin1String(" SC")) && !family.contains(QLatin1String("Mono")))
        QFont::insertSubstitution(QString::fromLatin1(fontFamily), family);
    }
  }
}

bool isFullScreenHost() {
  const QString platform = QGuiApplication::platformName();
  return isEmbeddedHost() || platform == QLatin1String("eglfs") ||
         platform == QLatin1String("linuxfb");
}
}  // namespace

void chooseHostPlatform() {
  prepareHostEnvironment();
  // A platform already set in the environment wins, even without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hostHasDisplay()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcApp, "No display found: starting on Qt's offscreen platform.");
  }
}

void showMyApp(QQmlApplicationEngine& engine, MyHomeStateBuilder& homeState) {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vemradyne"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  registerEmbeddedFonts();
  QGuiApplication::setFont(QFont(QString::fromLatin1(fontFamily)));

  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The engine takes ownership of the provider.
  engine.addImageProvider(QString::fromLatin1(IconProvider::name), new IconProvider);
  QQmlEngine::setObjectOwnership(&homeState, QQmlEngine::CppOwnership);
  // Set before load(), because initial properties are applied as the root object is created.
  engine.setInitialProperties({{QStringLiteral("homeState"), QVariant::fromValue(&homeState)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vemradyne/App/MyApp.qml")));
  // Null when loading failed, as the list of root objects is then empty.
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window)
    return;
  markFirstFrame(*window);
  if (isFullScreenHost())
    window->showFullScreen();
  else
    showFitted(*window);
}
