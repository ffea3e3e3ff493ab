#include "preference_store.h"

#include "failure.h"
#include "replaced_file.h"
#include "worker_job.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cstdio>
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
}  // namespace

JsonPreferenceFile::JsonPreferenceFile(std::function<QString()> folder, QThreadPool& writer)
    : _folder(std::move(folder)), _writer(writer) {}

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
      fail({FailureKind::Other, QStringLiteral("preference file is too large")});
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
      fail({FailureKind::Other, QStringLiteral("preference file is not JSON")});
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
      replaceFileDurably(path, bytes);
    } catch (const std::exception& error) {
      tellConsole("cannot write " + path.toStdString() + ": " + error.what() +
                  "; the setting holds until the program ends");
    }
  });
}
