// conf.ini as it may really arrive: edited on another system, cut short, or not text at all.

#include <gtest/gtest.h>

#include <QByteArray>
#include <random>

#include "Settings.h"

namespace {

using corvane::ui::ImageSettings;
using corvane::ui::parseConf;

const ImageSettings kDefaults{QStringLiteral("/opt/corvane/"), true};
const QByteArray kBom("\xEF\xBB\xBF");

struct ConfCase {
    const char* name;
    QByteArray text;
    QString imagePath;
    bool button;
};

class BadConf : public ::testing::TestWithParam<ConfCase> {};

TEST_P(BadConf, GivesTheSettingsItsLinesSay)
{
    const ConfCase& c = GetParam();
    const ImageSettings s = parseConf(c.text, kDefaults);
    EXPECT_EQ(s.imagePath.toStdString(), c.imagePath.toStdString());
    EXPECT_EQ(s.screenshotButton, c.button);
}

QByteArray longLine(char fill, qsizetype size) { return QByteArray(size, fill); }

// Every byte of the literal, NULs included.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConf,
    ::testing::Values(
        ConfCase{"crlf_line_ends", "IMAGE_PATH=/srv/shots/\r\nSCREENSHOT=NO\r\n", "/srv/shots/", false},
        ConfCase{"crlf_without_a_final_newline", "SCREENSHOT=NO\r\nIMAGE_PATH=/srv/shots/", "/srv/shots/", false},
        ConfCase{"lf_without_a_final_newline", "IMAGE_PATH=/a/\nSCREENSHOT=NO", "/a/", false},
        ConfCase{"mixed_line_ends", "IMAGE_PATH=/a/\r\n\r\n\n\rSCREENSHOT=NO\n\r", "/a/", false},
        ConfCase{"comment_with_crlf_keeps_the_next_line", "# shots\r\nSCREENSHOT=NO\r\n", "/opt/corvane/", false},
        ConfCase{"very_long_junk_line_then_a_key", longLine('j', 4'000'000) + "\nSCREENSHOT=NO\n", "/opt/corvane/", false},
        ConfCase{"very_long_value_kept_whole", "IMAGE_PATH=/" + longLine('p', 1'000'000) + "/\r\n",
                 "/" + QString(1'000'000, QLatin1Char('p')) + "/", true},
        ConfCase{"a_million_blank_lines", longLine('\n', 1'000'000) + "SCREENSHOT=NO", "/opt/corvane/", false},
        ConfCase{"binary_junk_between_keys",
                 raw("IMAGE_PATH=/a/\n\x00\x01\xff\xfe=\xc0\xdb\x80\n\x00=\x00\nSCREENSHOT=NO\n"), "/a/",
                 false},
        ConfCase{"nul_inside_a_key_is_another_key", raw("SCREEN\x00SHOT=NO\n"), "/opt/corvane/", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte-order mark, as editors on other systems write it, belongs to no line: the first
// line's key still counts, with any line ends and with or without a final newline.
TEST(BadConf, ByteOrderMarkBeforeTheFirstKey)
{
    for (const QByteArray& text : {QByteArray("SCREENSHOT=NO\r\nIMAGE_PATH=/bom/\r\n"), QByteArray("SCREENSHOT=NO\nIMAGE_PATH=/bom/"),
                                   QByteArray("SCREENSHOT=NO")}) {
        const ImageSettings withBom = parseConf(kBom + text, kDefaults);
        const ImageSettings without = parseConf(text, kDefaults);
        EXPECT_FALSE(withBom.screenshotButton) << text.toStdString();
        EXPECT_EQ(withBom.imagePath.toStdString(), without.imagePath.toStdString()) << text.toStdString();
    }
    // The mark does not hide a comment either.
    EXPECT_TRUE(parseConf(kBom + "#SCREENSHOT=NO\n", kDefaults).screenshotButton);
}

// Random bytes of every kind: any result is fine as long as there is one, and the same bytes
// with other line ends give the same one.
TEST(BadConf, RandomBytesGiveAResultWhateverTheLineEnds)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 200; ++round) {
        QByteArray text(static_cast<qsizetype>(rng() % 4000), '\0');
        for (char& c : text) {
            const unsigned r = rng() % 16;
            c = r == 0 ? '\n' : r == 1 ? '=' : r == 2 ? ' ' : static_cast<char>(rng());
        }
        const ImageSettings lf = parseConf(text, kDefaults);
        QByteArray crlf = text;
        crlf.replace("\n", "\r\n");
        const ImageSettings other = parseConf(crlf, kDefaults);
        EXPECT_EQ(other.imagePath.toStdString(), lf.imagePath.toStdString());
        EXPECT_EQ(other.screenshotButton, lf.screenshotButton);
    }
}

}  // namespace
