// conf.ini and the screenshot names: pure functions, tables of cases. conf.ini is read as it
// may really arrive: edited on another system, cut short, or not text at all.

#include <QTest>
#include <random>

#include "ScreenshotNames.h"
#include "Settings.h"

using namespace corvane::ui;

namespace {
// Every byte of the literal, NULs included.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // Drops only the terminator the compiler adds, so embedded NULs stay in the array; a plain
    // QByteArray(const char*) would stop at the first NUL.
    return QByteArray(text, N - 1);
}
}  // namespace

// Tests the conf.ini parser, the screenshot file names and the converter's argument list with
// fixed inputs and no files on disk.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each slot once per row added by the _data slot of the same name, fetching the
    // row's columns with QFETCH.
    void parsesConf_data();
    void parsesConf();
    void byteOrderMarkBeforeTheFirstKey();
    void randomBytesGiveAResultWhateverTheLineEnds();
    void namesScreenshots_data();
    void namesScreenshots();
    void converterArgumentsKeepThePathWhole();
};

void SettingsTest::parsesConf_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<bool>("button");
    // Matches the defaults that parsesConf passes in, so a row expecting d shows that no key in
    // its text took effect.
    const QString d = QStringLiteral("/opt/corvane/");  // the default
    // clang-format off
    QTest::newRow("empty") << QByteArray() << d << true;
    QTest::newRow("both keys") << QByteArray("IMAGE_PATH=/srv/shots/\r\nSCREENSHOT=NO\r\n") << QStringLiteral("/srv/shots/") << false;
    QTest::newRow("keys case-blind, path keeps its case") << QByteArray("Image_Path=/srv/Shots/\n") << QStringLiteral("/srv/Shots/") << true;
    QTest::newRow("yes in any case") << QByteArray("screenshot=yEs") << d << true;
    QTest::newRow("anything but yes hides") << QByteArray("SCREENSHOT=Y") << d << false;
    QTest::newRow("blanks around key and value") << QByteArray("  IMAGE_PATH  =  /a b/  \n SCREENSHOT = NO ") << QStringLiteral("/a b/") << false;
    QTest::newRow("comment") << QByteArray("#IMAGE_PATH=/x/\n#SCREENSHOT=NO") << d << true;
    // The leading blank is trimmed from the key, leaving "#IMAGE_PATH", which matches no known
    // key, so the line is ignored as if it were a comment.
    QTest::newRow("blank before # is no comment, and no key") << QByteArray(" #IMAGE_PATH=/x/") << d << true;
    QTest::newRow("no = sign") << QByteArray("IMAGE_PATH /x/\nSCREENSHOT") << d << true;
    QTest::newRow("further = belong to the value") << QByteArray("IMAGE_PATH=/x=y/=") << QStringLiteral("/x=y/=") << true;
    QTest::newRow("last occurrence wins") << QByteArray("SCREENSHOT=NO\nSCREENSHOT=YES\nIMAGE_PATH=/1/\nIMAGE_PATH=/2/") << QStringLiteral("/2/") << true;
    QTest::newRow("no separator added") << QByteArray("IMAGE_PATH=/srv/shots") << QStringLiteral("/srv/shots") << true;
    // An empty value still counts: the path becomes empty rather than falling back to the default.
    QTest::newRow("empty value") << QByteArray("IMAGE_PATH=") << QString() << true;
    QTest::newRow("unknown key") << QByteArray("IMAGE=/x/\nPATH=/y/") << d << true;
    // Only spaces are trimmed, so the value is "YES" plus a tab, which is not yes, and the button
    // is hidden.
    QTest::newRow("tab is not a blank") << QByteArray("SCREENSHOT=YES\t") << d << false;
    // A lone CR splits the two keys; if it did not, SCREENSHOT would get the value
    // "NO\rIMAGE_PATH=/cr/" and the path would stay the default.
    QTest::newRow("CR alone ends a line") << QByteArray("SCREENSHOT=NO\rIMAGE_PATH=/cr/") << QStringLiteral("/cr/") << false;
    QTest::newRow("UTF-8 path") << QByteArray("IMAGE_PATH=/srv/B\xc3\xa4nder/") << QStringLiteral("/srv/B\u00e4nder/") << true;
    QTest::newRow("byte-order mark before the first key") << QByteArray("\xEF\xBB\xBFSCREENSHOT=NO") << d << false;
    QTest::newRow("byte-order mark before a comment") << QByteArray("\xEF\xBB\xBF#SCREENSHOT=NO") << d << true;
    // Junk lines with no key or an empty key change nothing; the last line's value starts with a
    // NUL, so it is not yes and hides the button.
    QTest::newRow("NUL and junk") << bytes("\0\xff=\xfe\n=\n==\nSCREENSHOT=\0NO") << d << false;
    // Line ends of other systems, and files cut short.
    QTest::newRow("CR LF without a final newline") << QByteArray("SCREENSHOT=NO\r\nIMAGE_PATH=/srv/shots/") << QStringLiteral("/srv/shots/") << false;
    QTest::newRow("LF without a final newline") << QByteArray("IMAGE_PATH=/a/\nSCREENSHOT=NO") << QStringLiteral("/a/") << false;
    QTest::newRow("mixed line ends") << QByteArray("IMAGE_PATH=/a/\r\n\r\n\n\rSCREENSHOT=NO\n\r") << QStringLiteral("/a/") << false;
    QTest::newRow("comment with CR LF keeps the next line") << QByteArray("# shots\r\nSCREENSHOT=NO\r\n") << d << false;
    // Sizes no editor would write.
    QTest::newRow("very long junk line, then a key") << QByteArray(4'000'000, 'j') + "\nSCREENSHOT=NO\n" << d << false;
    QTest::newRow("very long value kept whole") << "IMAGE_PATH=/" + QByteArray(1'000'000, 'p') + "/\r\n"
                                                << "/" + QString(1'000'000, QLatin1Char('p')) + "/" << true;
    QTest::newRow("a million blank lines") << QByteArray(1'000'000, '\n') + "SCREENSHOT=NO" << d << false;
    // Not text at all.
    QTest::newRow("binary junk between keys") << bytes("IMAGE_PATH=/a/\n\x00\x01\xff\xfe=\xc0\xdb\x80\n\x00=\x00\nSCREENSHOT=NO\n")
                                              << QStringLiteral("/a/") << false;
    // The NUL makes the key differ from SCREENSHOT, so the line is unknown and the default stays.
    QTest::newRow("NUL inside a key is another key") << bytes("SCREEN\x00SHOT=NO\n") << d << true;
    // clang-format on
}

void SettingsTest::parsesConf()
{
    QFETCH(QByteArray, conf);
    QFETCH(QString, imagePath);
    QFETCH(bool, button);
    // Defaults go in as the second argument; any key the text lacks keeps its default.
    const ImageSettings s = parseConf(conf, {QStringLiteral("/opt/corvane/"), true});
    QCOMPARE(s.imagePath, imagePath);
    QCOMPARE(s.screenshotButton, button);
}

// A byte-order mark, as editors on other systems write it, belongs to no line: the first
// line's key still counts, with any line ends and with or without a final newline.
void SettingsTest::byteOrderMarkBeforeTheFirstKey()
{
    const ImageSettings defaults{QStringLiteral("/opt/corvane/"), true};
    const QByteArray bom("\xEF\xBB\xBF");
    // Three texts cover CR LF with a final newline, LF without one, and a single line without any
    // line end.
    for (const QByteArray& text : {QByteArray("SCREENSHOT=NO\r\nIMAGE_PATH=/bom/\r\n"),
                                   QByteArray("SCREENSHOT=NO\nIMAGE_PATH=/bom/"), QByteArray("SCREENSHOT=NO")}) {
        const ImageSettings withBom = parseConf(bom + text, defaults);
        const ImageSettings without = parseConf(text, defaults);
        // On failure the message names which of the three texts failed.
        QVERIFY2(!withBom.screenshotButton, text.constData());
        QCOMPARE(withBom.imagePath, without.imagePath);
    }
    // The mark does not hide a comment either.
    QVERIFY(parseConf(bom + "#SCREENSHOT=NO\n", defaults).screenshotButton);
}

// Random bytes of every kind: any result is fine as long as there is one, and the same bytes
// with other line ends give the same one.
void SettingsTest::randomBytesGiveAResultWhateverTheLineEnds()
{
    const ImageSettings defaults{QStringLiteral("/opt/corvane/"), true};
    // A fixed seed makes the 200 rounds the same on every run, so a failure can be repeated.
    std::mt19937 rng(4);
    for (int round = 0; round < 200; ++round) {
        // Each text is 0 to 3999 bytes long; a zero length also exercises the empty input.
        QByteArray text(static_cast<qsizetype>(rng() % 4000), '\0');
        for (char& c : text) {
            // With r from 0 to 15, newline, '=' and space each get a 1-in-16 share and the rest
            // are arbitrary bytes. For example, r == 2 writes a blank and r == 9 writes a random
            // byte.
            const unsigned r = rng() % 16;
            c = r == 0 ? '\n' : r == 1 ? '=' : r == 2 ? ' ' : static_cast<char>(rng());
        }
        const ImageSettings lf = parseConf(text, defaults);
        QByteArray crlf = text;
        // A random CR just before a newline becomes CR CR LF; because a lone CR ends a line, this
        // only adds a blank line, and the results must still agree.
        crlf.replace("\n", "\r\n");
        const ImageSettings other = parseConf(crlf, defaults);
        QCOMPARE(other.imagePath, lf.imagePath);
        QCOMPARE(other.screenshotButton, lf.screenshotButton);
    }
}

void SettingsTest::namesScreenshots_data()
{
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("png");
    const QString shots = QStringLiteral("/srv/shots/");
    // clang-format off
    QTest::newRow("0815.kss") << shots << "/pass/0815.kss" << "/srv/shots/0815.bmp" << "/srv/shots/0815.png";
    // Every "kss" in the file name is replaced, not just the extension, while the folder is
    // swapped for imagePath.
    QTest::newRow("kssdump.kss") << shots << "/pass/kssdump.kss" << "/srv/shots/bmpdump.bmp" << "/srv/shots/pngdump.png";
    // Only lower-case "kss" is replaced, so the upper-case name comes out unchanged, with just the
    // folder swapped.
    QTest::newRow("PASS.KSS") << shots << "/pass/PASS.KSS" << "/srv/shots/PASS.KSS" << "/srv/shots/PASS.KSS";
    QTest::newRow("no extension") << shots << "/pass/capture" << "/srv/shots/capture" << "/srv/shots/capture";
    // A capture already inside imagePath keeps its full name and gets ".bmp" or ".png" appended.
    QTest::newRow("capture in ImagePath") << shots << "/srv/shots/capture" << "/srv/shots/capture.bmp" << "/srv/shots/capture.png";
    QTest::newRow("PASS.KSS in ImagePath") << shots << "/srv/shots/PASS.KSS" << "/srv/shots/PASS.KSS.bmp" << "/srv/shots/PASS.KSS.png";
    // The doubled separator still counts as the same folder, and the names keep imagePath exactly
    // as it was given.
    QTest::newRow("same folder written twice") << "/srv/shots//" << "/srv/shots/capture" << "/srv/shots//capture.bmp" << "/srv/shots//capture.png";
    QTest::newRow("kss in the folders stays") << "/data/kss/" << "/kss/pass/0815.kss" << "/data/kss/0815.bmp" << "/data/kss/0815.png";
    // imagePath and the file name are joined with nothing between them, so a missing separator
    // runs the two together.
    QTest::newRow("prefix without separator") << "/srv/shots" << "/pass/pass1.kss" << "/srv/shotspass1.bmp" << "/srv/shotspass1.png";
    QTest::newRow("bmp in ImagePath stays") << "/bmp/" << "/pass/x.kss" << "/bmp/x.bmp" << "/bmp/x.png";
    // With no capture, both names come out empty.
    QTest::newRow("no capture yet") << shots << "" << "" << "";
    // clang-format on
}

void SettingsTest::namesScreenshots()
{
    QFETCH(QString, imagePath);
    QFETCH(QString, capture);
    QFETCH(QString, bmp);
    QFETCH(QString, png);
    const ScreenshotNames names = screenshotNames(imagePath, capture);
    QCOMPARE(names.bmp, bmp);
    QCOMPARE(names.png, png);
}

void SettingsTest::converterArgumentsKeepThePathWhole()
{
    // The blank, the semicolon and the shell words in the path must reach the converter as one
    // unsplit argument.
    const QString path = QStringLiteral("/srv/my shots;rm -rf ~/pass 1.bmp");
    QCOMPARE(converterArguments(path),
             (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet", "-D", path}));
}

// The GUI-less main runs the tests under a QCoreApplication, which is enough for these pure
// functions.
QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"
