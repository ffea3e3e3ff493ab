#pragma once

#include <QJsonObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

// The per-user store of the program's preferences, one boolean per key. The program's start makes
// the platform's store and hands it to the home screen.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  // The value under key, or nothing when none is stored or it is not a boolean.
  // Fails through fail() (core/failure.h) when the store cannot be read.
  [[nodiscard]] virtual std::optional<bool> readBool(const QString& key) = 0;
  // Fails through fail() when the value cannot be stored.
  virtual void writeBool(const QString& key, bool value) = 0;
};

// Preferences kept as one JSON object in a file. The file is read once, at the first use, and
// written whole at every change through a temporary file, so a failed write leaves the old file.
// Members the program does not know are written back unchanged. The writes run in order on the
// preference writer thread handed in (a pool of one thread), each synced to the disk with its
// folder, so that a power cut keeps the last change that finished and the event loop never waits
// for the disk.
class JsonPreferenceFile final : public PreferenceStore {
 public:
  // `folder` names the folder that holds the file; it throws when the folder cannot be determined.
  // `writer` runs the writes, one after the other.
  JsonPreferenceFile(std::function<QString()> folder, QThreadPool& writer);
  // Waits for the writes still under way.
  ~JsonPreferenceFile() override;
  JsonPreferenceFile(const JsonPreferenceFile&) = delete;
  JsonPreferenceFile& operator=(const JsonPreferenceFile&) = delete;

  [[nodiscard]] std::optional<bool> readBool(const QString& key) override;
  // Sets the value in memory and hands the file's new contents to the writer; a write that
  // fails there is told on the console.
  void writeBool(const QString& key, bool value) override;

  static constexpr char fileName[] = "preferences.json";

 private:
  QJsonObject& contents();
  [[nodiscard]] QString filePath();

  std::function<QString()> _folder;
  std::optional<QJsonObject> _contents;
  QThreadPool& _writer;
};
