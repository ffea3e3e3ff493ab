#include "my_app.h"

#include "define.h"
#include "home_build.h"
#include "icon_provider.h"
#include "window_placement.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#ifdef Q_OS_WIN
#include "parent_console.h"
#include "wine_host.h"
#endif

Q_IMPORT_QML_PLUGIN(Vemradyne_HomePlugin)
Q_IMPORT_QML_PLUGIN(Vemradyne_AppPlugin)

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
#ifdef Q_OS_LINUX
  // The screen and the upload server share one event loop, and GLib's dispatcher, which Qt's
  // platforms pick by default, costs several times more per event than Qt's own: the program
  // answered the upload page about a fifth less often with it.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
    qputenv("QT_NO_GLIB", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    std::printf("No display found: starting on Qt's offscreen platform.\n");
    std::fflush(stdout);
  }
#endif
#ifdef Q_OS_WIN
  // Qt writes its messages to standard error only where it sees a console of its own, and to the
  // debugger otherwise; a redirected standard error gets them as well.
  if (Win32Host::useParentConsole() && qEnvironmentVariableIsEmpty("QT_FORCE_STDERR_LOGGING"))
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
  // Under Wine the first frame that Qt Quick's render thread shows in a new window is lost: Wine
  // moves the window onto OpenGL at that frame and copies the window's former, empty contents
  // over it, and nothing is drawn again until something on the screen changes (with an empty
  // library, until the first click). Drawn on the program's own thread, the first frame stays.
  // Windows itself keeps the render thread.
  if (Win32Host::runsUnderWine() && qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
    qputenv("QSG_RENDER_LOOP", "basic");
#endif
}

void showMyApp(QQmlApplicationEngine& engine, MyHomeStateBuilder& homeState) {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vemradyne"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  registerEmbeddedFonts();
  QGuiApplication::setFont(QFont(QString::fromLatin1(fontFamily)));

  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.addImageProvider(QString::fromLatin1(IconProvider::name), new IconProvider);
  QQmlEngine::setObjectOwnership(&homeState, QQmlEngine::CppOwnership);
  engine.setInitialProperties({{QStringLiteral("homeState"), QVariant::fromValue(&homeState)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vemradyne/App/MyApp.qml")));
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window)
    return;
  if (isFullScreenHost())
    window->showFullScreen();
  else
    showFitted(*window);
}
