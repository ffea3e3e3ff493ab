// Every shader that Qt's libraries, plugins and QML modules carry in their resources has a variant
// for Direct3D 11, Qt Quick's default back end on Windows: HLSL source, which Windows compiles when
// the shader is first used, or DXBC, bytecode compiled ahead of time. Loads each DLL found under
// the folders given, so that its resources are registered, then reads every .qsb file among them
// and tells its variants. Fails when a shader has neither, or when no shader was found at all; a
// DLL that cannot be loaded here (a database driver whose client library is missing) is named and
// counted, its shaders unseen.
// Usage: test_shader_variants FOLDER...
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLibrary>
#include <QtGui/private/qshader_p.h>

#include <cstdio>

namespace {
const char* sourceName(QShader::Source source) {
  switch (source) {
    case QShader::SpirvShader:
      return "SPIR-V";
    case QShader::GlslShader:
      return "GLSL";
    case QShader::HlslShader:
      return "HLSL";
    case QShader::DxbcShader:
      return "DXBC";
    case QShader::MslShader:
      return "MSL";
    case QShader::DxilShader:
      return "DXIL";
    case QShader::MetalLibShader:
      return "MetalLib";
  }
  return "other";
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int libraries = 0;
  int unloaded = 0;
  int failed = 0;
  for (const QString& folder : app.arguments().mid(1)) {
    QDirIterator dlls(folder, {QStringLiteral("*.dll")}, QDir::Files, QDirIterator::Subdirectories);
    while (dlls.hasNext()) {
      QLibrary library(dlls.next());
      if (library.load()) {
        ++libraries;  // stays loaded: its resources stay registered
      } else {
        ++unloaded;
        std::printf("SKIP cannot load %s: %s\n", qPrintable(library.fileName()),
                    qPrintable(library.errorString()));
      }
    }
  }

  int shaders = 0;
  int source = 0;
  int bytecode = 0;
  QDirIterator files(QStringLiteral(":/"), {QStringLiteral("*.qsb")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    const QShader shader =
        file.open(QIODevice::ReadOnly) ? QShader::fromSerialized(file.readAll()) : QShader();
    ++shaders;
    QByteArray variants;
    bool hlsl = false;
    bool dxbc = false;
    for (const QShaderKey& key : shader.availableShaders()) {
      hlsl = hlsl || key.source() == QShader::HlslShader;
      dxbc = dxbc || key.source() == QShader::DxbcShader;
      variants += QByteArray(" ") + sourceName(key.source()) + ' ' +
                  QByteArray::number(key.sourceVersion().version());
    }
    source += hlsl ? 1 : 0;
    bytecode += dxbc ? 1 : 0;
    failed += hlsl || dxbc ? 0 : 1;
    std::printf("%s %s:%s\n", hlsl || dxbc ? "PASS" : "FAIL", qPrintable(file.fileName()),
                variants.constData());
  }
  if (shaders == 0) {
    ++failed;
    std::printf("FAIL no shader found in the resources of %d libraries\n", libraries);
  }
  std::printf(
      "shaders: %d in the resources of %d libraries (%d not loaded); for Direct3D 11, %d "
      "with HLSL source and %d with DXBC bytecode; %d failures\n",
      shaders, libraries, unloaded, source, bytecode, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
