// Map-service credentials hold whatever the user pasted. Whatever they hold
// (quotes, angle brackets, ampersands, spaces, non-ASCII, Leaflet's {z}
// fields, line ends), they reach the page percent-encoded and cannot change
// its markup or script: the page with its credentials taken out is the page
// of plain ones.

#include "heldrows.h"
#include "robust.h"

#include "map/templates.h"
#include "map/credentials.h"
#include "store/fixes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>

namespace {

// Markers wrapped around each credential so that it can be found again in a finished page. They
// hold letters only, so percent-encoding leaves them as they are. A page made with any value is
// cut at these markers and compared with the cut page of plain values: what is left may not differ
// by a byte. Token and key have separate pairs so that each is found on its own.
const QByteArray tokenBegin = "QZXtok", tokenEnd = "QZXend";
const QByteArray keyBegin = "QZXkey", keyEnd = "QZXyek";

// The page with every marked credential cut out; fails the test when one
// holds anything but letters, digits, "-._~" and %XX escapes.
QByteArray withoutCredentials(QByteArray page, const QByteArray& begin, const QByteArray& end)
{
    for (qsizetype at = page.indexOf(begin); at >= 0; at = page.indexOf(begin, at)) {
        const qsizetype to = page.indexOf(end, at + begin.size());
        // The empty result is how a failure reaches the caller: it cannot equal plain_, which
        // initTestCase proves to hold drawn code.
        if (to < 0) {
            qWarning("a credential is cut short: %s", page.mid(at, 120).constData());
            return {};
        }
        for (qsizetype i = at + begin.size(); i < to; ++i) {
            const char c = page[i];
            const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                              || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
                              || c == '~';
            // Both hex digits must lie before the end marker, so "%4" just before it fails. The
            // digits themselves then pass as safe characters. The cast is needed because isxdigit
            // is undefined for negative char values.
            const bool escape = c == '%' && i + 2 < to && std::isxdigit(uchar(page[i + 1]))
                                && std::isxdigit(uchar(page[i + 2]));
            if (!safe && !escape) {
                qWarning("a credential is not encoded: %s", page.mid(at, 120).constData());
                return {};
            }
        }
        // The markers go too, so credentials of different lengths leave the same page: with
        // "QZXtokabcQZXend" at 0, to is 9 and 15 bytes go. The following text moves to at, where
        // the next search starts.
        page.remove(at, to + end.size() - at);
    }
    return page;
}

map::Credentials marked(const QString& token, const QString& key)
{
    return {QString::fromLatin1(tokenBegin) + token + QString::fromLatin1(tokenEnd),
            QString::fromLatin1(keyBegin) + key + QString::fromLatin1(keyEnd)};
}

// Every text the credentials enter: the four halves and a drawn page.
QByteArray everything(const map::Credentials& credentials)
{
    // The same five fixes on every call, so that two results can differ only through the
    // credentials.
    testsupport::FixRows rows;
    for (int i = 0; i < 5; ++i)
        rows.fixes.push_back({10.0 + i, 50 + i * 0.0001, 10});
    rows.count = 5;
    QByteArray all;
    for (const bool start : {true, false}) {
        all += map::getTemplateOSM(start, credentials).toUtf8() + "\n#\n";
        all += map::getTemplateGoogle(start, credentials).toUtf8() + "\n#\n";
    }
    all += map::getTemplateBegin(credentials).toUtf8() + "\n#\n";
    all += map::getTemplateEnd(credentials).toUtf8() + "\n#\n";
    all += testsupport::drawTrack(rows, {}, credentials, [](const QString&) {}).html;
    return all;
}

QByteArray stripped(const QByteArray& page)
{
    // A failure in the inner call survives the outer one, which finds no marker in an empty page
    // and returns it empty.
    return withoutCredentials(withoutCredentials(page, tokenBegin, tokenEnd), keyBegin, keyEnd);
}

} // namespace

class TestRobustCredentials : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileValues_data();
    void hostileValues();
    void randomValues();
    void fromTheEnvironment();

private:
    // The stripped page of plain credentials, set once in initTestCase, which Qt Test runs before
    // the test functions.
    QByteArray plain_;
};

void TestRobustCredentials::initTestCase()
{
    plain_ = stripped(everything(marked(QStringLiteral("pk.abc"), QStringLiteral("AIzaXYZ"))));
    QVERIFY(plain_.contains("addLine("));
    // Both credentials do reach the page.
    const QByteArray page = everything(marked({}, {}));
    // Empty values leave the two markers side by side. Without this check, a page that dropped its
    // credentials would pass every comparison.
    QVERIFY(page.contains(tokenBegin + tokenEnd) && page.contains(keyBegin + keyEnd));
}

void TestRobustCredentials::hostileValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << "";
    QTest::newRow("quotes") << "a'b\"c`d";
    QTest::newRow("angle brackets") << "</script><script>alert(1)</script>";
    QTest::newRow("ampersand and query") << "x&callback=evil&key=1#frag?y";
    QTest::newRow("spaces and line ends") << " a b\r\nc\td ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("clé-ключ-鍵-\xF0\x9F\x97\xBA");
    QTest::newRow("Leaflet fields") << "{z}/{x}/{y}{id}{s}";
    // "%22" and "%3C" would pass the check even if copied raw; the "%%" after them would not, so
    // the percent sign itself has to be encoded.
    QTest::newRow("percent") << "%22%3C%%%41";
    QTest::newRow("backslashes") << "\\'\\\"\\u0022\\x3c";
    QTest::newRow("template markers") << "@MAPS_API_KEY@@TILE_ACCESS_TOKEN@";
    // The length is given because the text holds a NUL, which would otherwise end it after "a".
    QTest::newRow("NUL and controls") << QString::fromLatin1("a\0b\x01\x7f", 5);
}

void TestRobustCredentials::hostileValues()
{
    QFETCH(QString, value);
    QCOMPARE(stripped(everything(marked(value, value))), plain_);
}

// Values drawn from the characters that matter, many times over.
void TestRobustCredentials::randomValues()
{
    const QString alphabet =
        QString::fromUtf8("'\"<>&;=?#%/\\{}()[] \t\r\n`$@+:,aZ09-._~é€\U0001F5FA");
    // A fixed seed, so a failing round comes up again on the next run.
    QRandomGenerator random(20211);
    for (int round = 0; round < 500; ++round) {
        QString token, key;
        for (QString* value : {&token, &key}) {
            // 0 to 23 draws, so empty values occur too; a surrogate pair counts as one draw but
            // adds two code units.
            const int length = int(random.bounded(24));
            for (int i = 0; i < length; ++i) {
                // The index counts UTF-16 units, so it can land on either half of the last
                // character.
                const int at = int(random.bounded(alphabet.size()));
                // Keep surrogate pairs whole.
                if (alphabet.at(at).isLowSurrogate())
                    *value += alphabet.mid(at - 1, 2);
                else if (alphabet.at(at).isHighSurrogate())
                    *value += alphabet.mid(at, 2);
                else
                    *value += alphabet.at(at);
            }
        }
        const QByteArray page = stripped(everything(marked(token, key)));
        QVERIFY2(page == plain_, qPrintable(token + QStringLiteral(" / ") + key));
    }
}

// The same through drovanta-tracks, with the credentials from its environment.
void TestRobustCredentials::fromTheEnvironment()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("good.db"));
    robust::writeTrack(file, robust::goodRows());
    const auto page = [&](const QString& token, const QString& key) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DROVANTA_TILE_TOKEN"), token);
        env.insert(QStringLiteral("DROVANTA_MAPS_KEY"), key);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path()); // no settings file
        process.setProcessEnvironment(env);
        process.start(
            qEnvironmentVariable("DROVANTA_CLI"),
            {QStringLiteral("page"), file, QStringLiteral("--day"), QStringLiteral("2021-03-15")});
        process.waitForFinished(60000);
        return process.readAllStandardOutput();
    };
    // A baseline of its own, as this page draws another track than plain_ does.
    const QByteArray plain =
        page(QStringLiteral("QZXtokplainQZXend"), QStringLiteral("QZXkeyplainQZXyek"));
    // Shows that the token is read from the environment; if it were not, both pages would lack it
    // and still compare equal.
    QVERIFY(plain.contains("QZXtokplainQZXend"));
    const QByteArray hostile = page(QString::fromUtf8("QZXtok\"'><&é {z}QZXend"),
                                    QString::fromUtf8("QZXkey</script>&QZXyek"));
    QCOMPARE(stripped(hostile), stripped(plain));
}

QTEST_GUILESS_MAIN(TestRobustCredentials)
#include "test_robust_credentials.moc"
