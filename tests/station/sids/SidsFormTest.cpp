/*
 * Checks the exact bytes of a station's telemetry form: the UTC receive time, each coordinate with
 * its hemisphere letter, the record cut from a KISS frame, and the whole url-encoded body built
 * from a record and the station's settings. Each part is a parameterised suite whose case names
 * give the edge it guards. The last suite builds comma-decimal locales itself and runs the body
 * and the settings text under them and a far-off time zone. After each case it resets locale, Qt
 * default and TZ, so later tests run under the defaults.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "SidsRecord.h"
#include "StationSettings.h"

using namespace corvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

// 2026-12-13T10:21:33Z is 1797157293 s after the epoch (date -u -d ... +%s).
constexpr std::int64_t kExampleMs = 1'797'157'293'560;

// ---- the receive time

struct TimeCase {
    const char* name;
    std::int64_t ms;
    const char* text;
};

class Timestamp : public ::testing::TestWithParam<TimeCase> {};

// Milliseconds always take three digits, so 1'797'157'293'005 ends in .005 and not .5. The
// before_epoch case, -1 ms, must land on .999 of the previous second, so seconds and milliseconds
// have to be split rounding toward minus infinity; truncating division would give the wrong
// second.
TEST_P(Timestamp, IsUtcWithMillisecondsAndZ) { EXPECT_EQ(sidsTimestamp(GetParam().ms), QByteArray(GetParam().text)); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Timestamp, ::testing::Values(
    TimeCase{"example",             kExampleMs,        "2026-12-13T10:21:33.560Z"},
    TimeCase{"milliseconds_padded", 1'797'157'293'005, "2026-12-13T10:21:33.005Z"},
    TimeCase{"epoch",               0,                 "1970-01-01T00:00:00.000Z"},
    TimeCase{"leap_day_last_ms",    951'868'799'999,   "2000-02-29T23:59:59.999Z"},
    TimeCase{"day_after_leap_day",  951'868'800'000,   "2000-03-01T00:00:00.000Z"},
    TimeCase{"before_epoch",        -1,                "1969-12-31T23:59:59.999Z"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- the position

struct CoordinateCase {
    const char* name;
    double degrees;
    bool latitude;
    const char* text;
};

class Coordinate : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(Coordinate, FiveDecimalsAndHemisphereLetter)
{
    const CoordinateCase& c = GetParam();
    // The sign picks the letter and is dropped from the number, so -8.95564 gives 8.95564W.
    // Rounding to five decimals comes first: 179.999996 carries to 180.00000E, -0.000001 rounds to
    // zero and takes the positive letter, while -0.000006 rounds to 0.00001 and keeps W.
    const QByteArray text = c.latitude ? sidsCoordinate(c.degrees, 'N', 'S') : sidsCoordinate(c.degrees, 'E', 'W');
    EXPECT_EQ(text, QByteArray(c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Coordinate, ::testing::Values(
    CoordinateCase{"example_longitude",     8.95564,      false, "8.95564E"},
    CoordinateCase{"example_latitude",      49.73145,     true,  "49.73145N"},
    CoordinateCase{"west",                  -8.95564,     false, "8.95564W"},
    CoordinateCase{"south_padded",          -33.5,        true,  "33.50000S"},
    CoordinateCase{"rounds_down",           49.731454999, true,  "49.73145N"},
    CoordinateCase{"rounds_up",             49.731455001, true,  "49.73146N"},
    CoordinateCase{"rounds_up_to_next_degree", 179.999996, false, "180.00000E"},
    CoordinateCase{"six_decimals_rounded",  123.456789,   false, "123.45679E"},
    CoordinateCase{"zero",                  0.0,          false, "0.00000E"},
    CoordinateCase{"negative_zero",         -0.0,         true,  "0.00000N"},
    CoordinateCase{"tiny_negative_is_zero", -0.000001,    false, "0.00000E"},
    CoordinateCase{"tiny_negative_latitude", -0.000001,   true,  "0.00000N"},
    CoordinateCase{"small_negative_rounds_away", -0.000006, false, "0.00001W"},
    CoordinateCase{"south_pole",            -90.0,        true,  "90.00000S"},
    CoordinateCase{"antimeridian_west",     -180.0,       false, "180.00000W"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- the record from a KISS frame

struct KissCase {
    const char* name;
    Bytes kiss;
    bool forwarded;
    Bytes frame;
    int port;
};

class FromKiss : public ::testing::TestWithParam<KissCase> {};

TEST_P(FromKiss, DataFramesOnlyWithoutTheTypeByte)
{
    const KissCase& c = GetParam();
    // The type byte's high nibble is the port and its low nibble the command, and only command 0
    // yields a record: 0x30 gives port 3, 0xF0 gives port 15, and 0x26 (port 2, command 6) gives
    // none. A lone type byte gives none too. The bytes after it are kept unchanged, 0xDB included.
    const auto record = SidsRecord::fromKissFrame(c.kiss, kExampleMs);
    ASSERT_EQ(record.has_value(), c.forwarded);
    if (!record) return;
    EXPECT_EQ(record->frame, c.frame);
    EXPECT_EQ(record->tncPort, c.port);
    EXPECT_EQ(record->receivedMs, kExampleMs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FromKiss, ::testing::Values(
    KissCase{"port0",            {0x00, 0x82, 0xA0, 0xC0}, true, {0x82, 0xA0, 0xC0}, 0},
    KissCase{"port3",            {0x30, 0x01},             true, {0x01}, 3},
    KissCase{"port15",           {0xF0, 0xDB, 0x00},       true, {0xDB, 0x00}, 15},
    KissCase{"timestamp_frame",  {0x09, 0x32, 0x30},       false, {}, 0},
    KissCase{"txdelay_command",  {0x01, 0x32},             false, {}, 0},
    KissCase{"port2_command",    {0x26, 0x01},             false, {}, 0},
    KissCase{"type_byte_only",   {0x00},                   false, {}, 0},
    KissCase{"nothing",          {},                       false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- the body, byte for byte

StationSettings station(const char* callsign, double lat, double lon)
{
    // Every body case shares this NORAD id and server; only callsign and position vary.
    StationSettings s;
    s.callsign = QString::fromLatin1(callsign);
    s.latitude = lat;
    s.longitude = lon;
    s.noradId = 43017;
    s.serverUrl = QStringLiteral("https://db.satnogs.org/api/telemetry/");
    return s;
}

struct BodyCase {
    const char* name;
    StationSettings station;
    SidsRecord record;
    const char* body;
};

class Body : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Body, IsTheFormByteForByte)
{
    // Fields keep a fixed order, the frame is upper-case hex, ':' and '/' are percent-encoded, the
    // callsign goes out in capitals, and tncPort is left out when the record has no port.
    EXPECT_EQ(sidsFormBody(GetParam().record, GetParam().station), QByteArray(GetParam().body));
}

// clang-format off
const BodyCase kBodies[] = {
    {"example", station("DL1ABC", 49.73145, 8.95564),
     {{0x82, 0xA0, 0xC0, 0xDB, 0x00, 0x0F}, kExampleMs, 0},
     "noradID=43017&source=DL1ABC&timestamp=2026-12-13T10%3A21%3A33.560Z&frame=82A0C0DB000F"
     "&locator=longLat&longitude=8.95564E&latitude=49.73145N&tncPort=0"},
    {"slash_in_callsign_south_west_port2", station("EA8/DL1ABC-10", -33.5, -70.66667),
     {{0xFF, 0x7E}, 1'797'157'293'005, 2},
     "noradID=43017&source=EA8%2FDL1ABC-10&timestamp=2026-12-13T10%3A21%3A33.005Z&frame=FF7E"
     "&locator=longLat&longitude=70.66667W&latitude=33.50000S&tncPort=2"},
    {"callsign_in_small_letters_goes_out_in_capitals", station("dl1abc/p", 49.73145, 8.95564),
     {{0x00}, 0, 0},
     "noradID=43017&source=DL1ABC%2FP&timestamp=1970-01-01T00%3A00%3A00.000Z&frame=00"
     "&locator=longLat&longitude=8.95564E&latitude=49.73145N&tncPort=0"},
    {"no_tnc_port", station("K1A", 0.0, -0.000001),
     {{0x00}, 0, std::nullopt},
     "noradID=43017&source=K1A&timestamp=1970-01-01T00%3A00%3A00.000Z&frame=00"
     "&locator=longLat&longitude=0.00000E&latitude=0.00000N"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Body, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- no locale and no time zone changes any of it

class UnderLocale : public ::testing::TestWithParam<const char*> {
protected:
    // Runs once for the suite: localedef compiles each locale into the temporary folder and
    // LOCPATH points the C library there. The folder must outlive every case, so it is held by a
    // static pointer and freed only in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        // The machine may have no locales but C: they are built from the locales package's
        // sources into a folder of the test's own, and found through LOCPATH.
        dir_ = new QTemporaryDir;
        for (const char* name : {"de_DE", "sv_SE"}) {
            const int rc = QProcess::execute(
                QStringLiteral("localedef"),
                {QStringLiteral("-i"), QString::fromLatin1(name), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                 dir_->filePath(QString::fromLatin1(name) + QStringLiteral(".UTF-8"))});
            ASSERT_EQ(rc, 0) << "localedef could not build " << name << " (Debian package locales)";
        }
        qputenv("LOCPATH", dir_->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        qunsetenv("LOCPATH");
        delete dir_;
    }
    void TearDown() override
    {
        // Runs even after a failed assertion, so a broken case cannot leave a comma locale or a
        // foreign zone for the tests after it.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        qunsetenv("TZ");
        tzset();
    }
    static QTemporaryDir* dir_;
};

QTemporaryDir* UnderLocale::dir_ = nullptr;

TEST_P(UnderLocale, BodyAndSettingsTextAreTheSame)
{
    const std::string name = std::string(GetParam()) + ".UTF-8";
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    // The locale is in force: the C library now writes a decimal comma.
    char probe[16];
    // Proves the locale really took hold; without it, a missing locale would let the body checks
    // pass without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    // A zone 12:45 ahead of UTC, so that a local time would show in every field.
    qputenv("TZ", "Pacific/Chatham");
    tzset();

    EXPECT_EQ(sidsFormBody(kBodies[0].record, kBodies[0].station), QByteArray(kBodies[0].body));
    EXPECT_EQ(sidsFormBody(kBodies[1].record, kBodies[1].station), QByteArray(kBodies[1].body));

    StationSettings s;
    // An empty optional means the text was accepted. A point decimal round-trips exactly, while
    // the comma form is refused even though the active locale writes commas.
    EXPECT_FALSE(setStationField(s, StationField::Longitude, QStringLiteral("-70.66667")).has_value());
    EXPECT_EQ(stationFieldText(s, StationField::Longitude), QStringLiteral("-70.66667"));
    EXPECT_TRUE(setStationField(s, StationField::Latitude, QStringLiteral("49,73145")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale, ::testing::Values("de_DE", "sv_SE"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
