// The Windows preference folder: how the version strings become folder names, and how the folder
// is put together when a name is missing.
#include "preference_folder.h"

#include <QTest>

namespace {
// Both conversions copy UTF-16 units as they are, so half a surrogate pair left by a wrong cut
// would show in the comparison.
QString sanitised(const QString& name) {
  return QString::fromStdU16String(PreferenceFolder::sanitisedName(name.toStdU16String()));
}

// Given with backslashes, while the folders expected in putsTheFolderTogether_data have forward
// slashes, so those rows check the change of separator too.
const QString roaming = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming");
// The stem is lower case, unlike the product name in the rows, so an expected folder shows which
// of the two was used.
const QString executable = QStringLiteral("C:\\Program Files\\Vemradyne\\vemradyne.exe");
}  // namespace

// Qt Test runs a test slot once for each row added by the slot of the same name ending in _data,
// so a new case needs only a new row there.
class PreferenceFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void sanitisesAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    // One character but two UTF-16 units, which lets the rows below place a pair across the
    // 255-unit limit or just inside it.
    const QString grinning = QString::fromUtf16(u"\U0001F600");

    QTest::newRow("a plain name stays") << "Vemra"
                                        << "Vemra";
    QTest::newRow("each forbidden character becomes an underscore") << "a<b>c:d\"e/f\\g|h?i*j"
                                                                    << "a_b_c_d_e_f_g_h_i_j";
    QTest::newRow("a forbidden character at the end stays as an underscore") << "What?"
                                                                             << "What_";
    QTest::newRow("trailing spaces go") << "Vemra  "
                                        << "Vemra";
    QTest::newRow("trailing full stops go") << "Vemra Inc..."
                                            << "Vemra Inc";
    QTest::newRow("spaces after a full stop go") << "Vemra Inc. "
                                                 << "Vemra Inc";
    // With the row above, this rules out a single pass for each kind: spaces and then full stops
    // would leave "Acme " here, and full stops and then spaces would leave "Vemra Inc." there.
    QTest::newRow("a space before the last full stop goes too") << "Acme ."
                                                                << "Acme";
    QTest::newRow("tab, no-break and ideographic spaces are white space")
        << QString::fromUtf16(u"Acme\t\u00A0\u3000") << "Acme";
    QTest::newRow("leading and inner white space stay") << "  Vemra  Labs"
                                                        << "  Vemra  Labs";
    QTest::newRow("inner full stops stay") << "v.e.m.r.a"
                                           << "v.e.m.r.a";
    QTest::newRow("other letters stay")
        << QString::fromUtf16(u"维姆拉科技") << QString::fromUtf16(u"维姆拉科技");
    QTest::newRow("only spaces and full stops leave nothing") << " . . "
                                                              << "";
    QTest::newRow("an empty name stays empty") << ""
                                               << "";
    QTest::newRow("255 units stay whole") << QString(255, u'b') << QString(255, u'b');
    QTest::newRow("a longer name is cut to 255 units") << QString(300, u'a') << QString(255, u'a');
    // Of the 260 units all ten full stops go, not only the five beyond the limit.
    QTest::newRow("a trailing run past 255 units goes whole")
        << QString(250, u'a') + QString(10, u'.') << QString(250, u'a');
    // Of the 259 units the cut keeps 255, the last of them the space, so trimming has to happen
    // after the cut.
    QTest::newRow("a cut that ends in a space loses it")
        << QString(254, u'a') + QStringLiteral(" tail") << QString(254, u'a');
    // Unit 255 would be the first half of the pair, so the cut moves back by one and leaves 254
    // units.
    QTest::newRow("the cut never splits a surrogate pair")
        << QString(254, u'a') + grinning + QStringLiteral("z") << QString(254, u'a');
    // The pair takes units 254 and 255, so only the z goes.
    QTest::newRow("a pair that fits stays")
        << QString(253, u'a') + grinning + QStringLiteral("z") << QString(253, u'a') + grinning;
  }
  void sanitisesAName() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(sanitised(name), folder);
  }

  void takesTheExecutablesFileStem_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stem");
    QTest::newRow("backslashes") << executable << "vemradyne";
    QTest::newRow("forward slashes") << "C:/Tools/app.exe"
                                     << "app";
    QTest::newRow("only the last extension goes") << "C:\\Tools\\probe.v2.exe"
                                                  << "probe.v2";
    QTest::newRow("no extension") << "C:\\Tools\\app"
                                  << "app";
    // Only a full stop after the last separator starts an extension; a search through the whole
    // path would cut inside "my.tools".
    QTest::newRow("a full stop in a folder is no extension") << "C:\\my.tools\\app"
                                                             << "app";
  }
  void takesTheExecutablesFileStem() {
    QFETCH(QString, path);
    QFETCH(QString, stem);
    QCOMPARE(QString::fromStdU16String(PreferenceFolder::fileStem(path.toStdU16String())), stem);
  }

  void putsTheFolderTogether_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("folder");
    const QString base = QStringLiteral("C:/Users/ann/AppData/Roaming");
    QTest::newRow("company and product") << "Vemra"
                                         << "Vemradyne" << base + "/Vemra/Vemradyne";
    QTest::newRow("both names sanitised") << "Vemra: Labs."
                                          << "Front|End? " << base + "/Vemra_ Labs/Front_End_";
    QTest::newRow("no company: that level is left out") << ""
                                                        << "Vemradyne" << base + "/Vemradyne";
    // Whether a name is missing is decided on its sanitised form: this one is not empty as given,
    // but used as a level it would put nothing between two slashes.
    QTest::newRow("a company of nothing but full stops counts as missing")
        << " . "
        << "Vemradyne" << base + "/Vemradyne";
    QTest::newRow("no product: the executable's name") << "Vemra"
                                                       << "" << base + "/Vemra/vemradyne";
    QTest::newRow("a product that sanitises to nothing: the executable's name")
        << "Vemra"
        << "..." << base + "/Vemra/vemradyne";
    // A missing company drops its level while a missing product is replaced, so one level remains
    // below the base.
    QTest::newRow("neither name: the executable's name alone") << ""
                                                               << "" << base + "/vemradyne";
  }
  void putsTheFolderTogether() {
    QFETCH(QString, company);
    QFETCH(QString, product);
    QFETCH(QString, folder);
    const std::u16string built =
        PreferenceFolder::windowsFolder(roaming.toStdU16String(), company.toStdU16String(),
                                        product.toStdU16String(), executable.toStdU16String());
    QCOMPARE(QString::fromStdU16String(built), folder);
  }
};

QTEST_GUILESS_MAIN(PreferenceFolderTest)
#include "tst_preference_folder.moc"
