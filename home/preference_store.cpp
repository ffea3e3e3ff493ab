#include "preference_store.h"

#include "disk_sync.h"
#include "failure.h"
#include "worker_job.h"

#ifdef Q_OS_WIN
#include "known_folders.h"
#include "preference_folder.h"
#include "version_strings.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {
// The file holds one small object. One larger than this is none the program wrote: it is read no
// further, and left alone as a file that is not JSON is.
constexpr qint64 preferenceFileLimit = 64 * 1024;

// The store's console line: the operator's log is the only place a lost setting shows.
void tellConsole(const std::string& line) {
  std::fprintf(stderr, "Preferences: %s\n", line.c_str());
  std::fflush(stderr);
}

// Replaces the file by one holding `bytes`, on the disk before it returns: the file's bytes are
// synced before the rename, then its folder and every folder above that this write created.
void writeDurably(const QString& path, const QByteArray& bytes) {
  const QString folder = QFileInfo(path).path();
  const QStringList createdFolders = missingFolders(folder);
  QDir().mkpath(folder);
  // One writer at a time: the temporary name needs nothing random.
  const QString temporary = path + QStringLiteral(".new");
  QFile file(temporary);
  try {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
      fail("cannot write", temporary, file.errorString());
    syncFile(file);
    file.close();
    replaceFile(temporary, path);
  } catch (...) {
    file.remove();
    throw;
  }
  syncPlaced(folder, createdFolders);
}
}  // namespace

JsonPreferenceFile::JsonPreferenceFile(std::function<QString()> folder)
    : _folder(std::move(folder)) {
  _writer.setMaxThreadCount(1);  // one write after the other: the last change ends up in the file
}

JsonPreferenceFile::~JsonPreferenceFile() { _writer.waitForDone(); }

QString JsonPreferenceFile::filePath() {
  try {
    return _folder() + u'/' + QLatin1String(fileName);
  } catch (const std::exception& error) {
    tellConsole(std::string("the preference folder cannot be determined: ") + error.what());
    throw;
  }
}

QJsonObject& JsonPreferenceFile::contents() {
  if (_contents)
    return *_contents;
  QFile file(filePath());
  QByteArray bytes;
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly))
      fail("cannot read", file.fileName(), file.errorString());
    bytes = file.read(preferenceFileLimit + 1);
    if (bytes.size() > preferenceFileLimit) {
      tellConsole(file.fileName().toStdString() + " is larger than " +
                  std::to_string(preferenceFileLimit / 1024) +
                  " KiB; it is left as it is and the setting holds until the program ends");
      throw std::runtime_error("preference file is too large");
    }
  }
  QJsonObject object;
  if (!bytes.trimmed().isEmpty()) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A file that is not JSON is never overwritten: the operator may want what is in it.
    if (error.error != QJsonParseError::NoError) {
      tellConsole(file.fileName().toStdString() + " is not JSON (" +
                  error.errorString().toStdString() +
                  "); it is left as it is and the setting holds until the program ends");
      throw std::runtime_error("preference file is not JSON");
    }
    object = document.object();  // a value that is not an object holds no preferences
  }
  _contents = object;
  return *_contents;
}

std::optional<bool> JsonPreferenceFile::readBool(const QString& key) {
  const QJsonValue value = contents().value(key);
  if (!value.isBool())
    return std::nullopt;
  return value.toBool();
}

void JsonPreferenceFile::writeBool(const QString& key, bool value) {
  QJsonObject& object = contents();
  object.insert(key, value);
  startOn(_writer, [path = filePath(), bytes = QJsonDocument(object).toJson()] {
    try {
      writeDurably(path, bytes);
    } catch (const std::exception& error) {
      tellConsole("cannot write " + path.toStdString() + ": " + error.what() +
                  "; the setting holds until the program ends");
    }
  });
}

#ifdef Q_OS_WIN
namespace {
std::u16string utf16(const std::wstring& text) {
  return QString::fromStdWString(text).toStdU16String();
}
}  // namespace

// The roaming application-data folder, then the company and the product named in the
// executable's version information. The folders are made when the file is first written.
QString hostPreferenceFolder() {
  const std::wstring executable = Win32Host::executablePath();
  const Win32Host::VersionStrings names = Win32Host::versionStrings(executable);
  return QString::fromStdU16String(PreferenceFolder::windowsFolder(
      utf16(Win32Host::roamingAppDataFolder()), utf16(names.companyName), utf16(names.productName),
      utf16(executable)));
}
#else
QString hostPreferenceFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty())
    throw std::runtime_error("the platform reports no application-data folder");
  return folder;
}
#endif
