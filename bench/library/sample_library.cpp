/*
 * Generates a library in a folder that must be new, giving every waveform the same sample bytes
 * and the same thumbnail, both built once. Only names and descriptions differ, and a write that
 * fails is reported through fail().
 */
#include "sample_library.h"

#include "failure.h"
#include "path_rules.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // NewOnly makes opening fail if the file exists, and a short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
    fail("cannot write", path, file.errorString());
}

// A real picture, so that a screen showing the cards decodes thumbnails as it would in use.
QByteArray thumbnailBytes() {
  QImage picture(96, 96, QImage::Format_RGB32);
  picture.fill(QColor(0x5c, 0x63, 0x1d));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}
}  // namespace

namespace SampleLibrary {

QString write(const QString& documents, int waveforms) {
  const QString folder = libraryFolderPath(documents, FolderSeparators::Slashes);
  // mkpath() succeeds on a folder that exists, hence the test before it.
  if (QFileInfo::exists(folder) || !QDir().mkpath(folder))
    fail({FailureKind::Other, QStringLiteral("cannot make a new library folder ") + folder});
  const QByteArray thumbnail = thumbnailBytes();
  const QByteArray samples(4096, '\x5a');
  for (int i = 0; i < waveforms; ++i) {
    const QString base = folder + QStringLiteral("/wave-%1").arg(i, 5, 10, QLatin1Char('0'));
    writeFile(base + QStringLiteral(".bin"), samples);
    writeFile(base + QStringLiteral(".neg"), samples);
    writeFile(base + QStringLiteral(".png"), thumbnail);
    // Index 7 gives wave-00007 with the lines "Wave 7" and "Sweep 107 Hz".
    writeFile(base + QStringLiteral(".txt"),
              QStringLiteral("Wave %1\r\nA generated waveform of 4096 samples.\r\nSweep %2 Hz")
                  .arg(i)
                  .arg(100 + i)
                  .toUtf8());
  }
  return folder;
}

}  // namespace SampleLibrary
