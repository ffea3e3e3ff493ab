// The polarity preference: its file on disk, the switch, and what survives a failure.
#include "home_fixture.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// False unless the whole file was written.
[[nodiscard]] bool writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Captures what the store prints on the console while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() : _saved(dup(fileno(stderr))) {
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    _sink = sink;
    dup2(fileno(sink), fileno(stderr));
  }
  ~ConsoleCapture() { release(); }
  QByteArray lines() {
    release();
    std::rewind(_sink);
    QByteArray text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, _sink))
      text += buffer;
    return text;
  }

 private:
  void release() {
    if (_saved < 0)
      return;
    std::fflush(stderr);
    dup2(_saved, fileno(stderr));
    close(_saved);
    _saved = -1;
  }
  int _saved;
  std::FILE* _sink = nullptr;
};
}  // namespace

class PreferencesTest : public QObject {
  Q_OBJECT

 private slots:
  void readsTheStoredFlag_data() {
    QTest::addColumn<QByteArray>("file");  // "-" for no file at all
    QTest::addColumn<int>("read");         // -1 nothing stored, 0 false, 1 true
    QTest::newRow("no file") << QByteArray("-") << -1;
    QTest::newRow("empty file") << QByteArray("") << -1;
    QTest::newRow("true") << QByteArray(R"({"neg":true})") << 1;
    QTest::newRow("false") << QByteArray(R"({"neg":false,"other":3})") << 0;
    QTest::newRow("a number is no boolean") << QByteArray(R"({"neg":1})") << -1;
    QTest::newRow("a text is no boolean") << QByteArray(R"({"neg":"true"})") << -1;
    QTest::newRow("not an object") << QByteArray("[true]") << -1;
  }
  void readsTheStoredFlag() {
    QFETCH(QByteArray, file);
    QFETCH(int, read);
    QTemporaryDir dir;
    if (file != "-")
      QVERIFY(writeAll(dir.filePath("preferences.json"), file));
    JsonPreferenceFile store([&] { return dir.path(); }, _pools.preferenceWriting);
    const std::optional<bool> value = store.readBool("neg");
    QCOMPARE(value.has_value() ? int(*value) : -1, read);
  }

  void keepsUnknownMembersWhenSaving() {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    QVERIFY(writeAll(path, R"({"neg":"yes","volume":7,"nested":{"a":[1,2]}})"));
    {
      JsonPreferenceFile store([&] { return dir.path(); }, _pools.preferenceWriting);
      store.writeBool("neg", true);
    }  // the write has finished
    const QJsonObject saved = QJsonDocument::fromJson(readAll(path)).object();
    QCOMPARE(saved.value("neg"), QJsonValue(true));
    QCOMPARE(saved.value("volume"), QJsonValue(7));
    QCOMPARE(saved.value("nested").toObject().value("a").toArray().size(), 2);
  }

  void createsMissingFolders() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("a/b");
    {
      JsonPreferenceFile store([&] { return folder; }, _pools.preferenceWriting);
      store.writeBool("neg", false);
    }
    QCOMPARE(QJsonDocument::fromJson(readAll(folder + "/preferences.json")).object().value("neg"),
             QJsonValue(false));
  }

  // A file that is not JSON, or far larger than any the program writes, is never overwritten:
  // loads and saves fail, leave it as it was, and each tells the console which file it is and why.
  void leavesAFileItCannotUseAlone_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("not JSON") << QByteArray("{neg: true") << QByteArray(" is not JSON (");
    QTest::newRow("JSON beyond the bound")
        << R"({"neg": true})" + QByteArray(64 * 1024, ' ') << QByteArray(" is larger than 64 KiB;");
  }
  void leavesAFileItCannotUseAlone() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, why);
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    QVERIFY(writeAll(path, file));
    JsonPreferenceFile store([&] { return dir.path(); }, _pools.preferenceWriting);
    ConsoleCapture console;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)store.readBool("neg"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.writeBool("neg", true));
    QCOMPARE(readAll(path), file);
    const QList<QByteArray> lines = console.lines().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray& line : lines) {
      QVERIFY2(line.startsWith("Preferences: " + path.toUtf8() + why), line);
      QVERIFY2(line.endsWith("the setting holds until the program ends"), line);
    }
  }

  void tellsTheConsoleWhenItCannotWrite_data() {
    QTest::addColumn<bool>("folderKnown");
    QTest::newRow("folder under a file") << true;
    QTest::newRow("folder unknown") << false;
  }
  void tellsTheConsoleWhenItCannotWrite() {
    QFETCH(bool, folderKnown);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("plain"), "x"));
    const auto folder = [&]() -> QString {
      if (!folderKnown)
        throw std::runtime_error("no folder");
      return dir.filePath("plain/sub");
    };
    ConsoleCapture console;
    {
      JsonPreferenceFile store(folder, _pools.preferenceWriting);
      // The folder lookup fails at once, the write later, on the store's writer.
      if (folderKnown)
        store.writeBool("neg", true);
      else
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.writeBool("neg", true));
    }
    const QList<QByteArray> lines = console.lines().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Preferences: "), lines.first());
  }

  void theSwitchIsSavedAndReadBackAtTheNextStart() {
    QByteArray saved;
    {
      HomeFixture fixture;
      QVERIFY(fixture.start());
      const QString preferenceFile = fixture.preferenceFile();
      QVERIFY(!QFile::exists(preferenceFile));
      const int redraws = fixture.redraws.count();
      fixture.state.setNegativePolarity(true);
      QCOMPARE(fixture.state.neg(), true);
      QCOMPARE(fixture.redraws.count(), redraws + 1);
      QTRY_VERIFY(QFile::exists(preferenceFile));
      QCOMPARE(QJsonDocument::fromJson(readAll(preferenceFile)).object().value("neg"),
               QJsonValue(true));

      // Quick changes: the file ends with the last one.
      fixture.state.setNegativePolarity(false);
      fixture.state.setNegativePolarity(true);
      fixture.state.setNegativePolarity(false);
      QTRY_COMPARE(QJsonDocument::fromJson(readAll(preferenceFile)).object().value("neg"),
                   QJsonValue(false));
      fixture.state.setNegativePolarity(true);
      QTRY_COMPARE(QJsonDocument::fromJson(readAll(preferenceFile)).object().value("neg"),
                   QJsonValue(true));
      saved = readAll(preferenceFile);
    }
    HomeFixture next;  // the next run of the program, with the file the last one left
    QVERIFY(writeAll(next.preferenceFile(), saved));
    QVERIFY(next.start());
    QTRY_COMPARE(next.state.neg(), true);
  }

  // Without a store the stored value is not loaded, and the switch still decides what a tap sends
  // but is not kept.
  void theSwitchWorksWithoutAPreferenceStore() {
    HomeFixture fixture(StandInGenerator::Behaviour::Record, HomeFixture::Preferences::Missing);
    QVERIFY(writeAll(fixture.preferenceFile(), R"({"neg":true})"));
    QVERIFY(fixture.write("a.bin", "waveform"));
    QVERIFY(fixture.write("a.neg", "negative"));
    QVERIFY(fixture.start());
    QTest::qWait(50);  // room for a load that should find nothing
    QCOMPARE(fixture.state.neg(), false);
    QCOMPARE(fixture.redraws.count(), 1);  // the end of the scan only

    fixture.state.setNegativePolarity(true);
    fixture.state._onCardTapped(0);
    QVERIFY(fixture.waitIdle());
    QTRY_COMPARE(fixture.generator.streams(), QList<QByteArray>{"negative"});
    fixture.state.setNegativePolarity(false);
    QTest::qWait(50);  // lets the saves run
    QCOMPARE(readAll(fixture.preferenceFile()), QByteArray(R"({"neg":true})"));
  }

 private:
  WorkerPools _pools;
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
