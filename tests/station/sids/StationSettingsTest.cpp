#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "StationSettings.h"

using namespace corvane;

namespace {

StationSettings goodStation()
{
    StationSettings s;
    s.callsign = QStringLiteral("DL1ABC");
    s.latitude = 49.73145;
    s.longitude = 8.95564;
    s.noradId = 43017;
    s.serverUrl = QStringLiteral("https://db.satnogs.org/api/telemetry/");
    s.forwarding = true;
    return s;
}

// ---- one field from typed text

struct FieldCase {
    const char* name;
    StationField field;
    const char* text;
    const char* value;    // the field as read back, when the text is taken
    const char* problem;  // a part of the message, when it is refused
};

class SetField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SetField, TakesGoodTextAndRefusesBadWithAMessage)
{
    const FieldCase& c = GetParam();
    StationSettings s = goodStation();
    const QString before = stationFieldText(s, c.field);
    const auto problem = setStationField(s, c.field, QString::fromUtf8(c.text));
    if (c.problem) {
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, c.field);
        EXPECT_TRUE(problem->message.contains(QString::fromUtf8(c.problem))) << problem->message.toStdString();
        EXPECT_EQ(stationFieldText(s, c.field), before) << "a refused text changed the setting";
    } else {
        ASSERT_FALSE(problem.has_value()) << problem->message.toStdString();
        EXPECT_EQ(stationFieldText(s, c.field), QString::fromUtf8(c.value));
    }
}

constexpr auto C = StationField::Callsign;
constexpr auto Lat = StationField::Latitude;
constexpr auto Lon = StationField::Longitude;
constexpr auto N = StationField::NoradId;
constexpr auto U = StationField::ServerUrl;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SetField, ::testing::Values(
    FieldCase{"callsign_plain",            C, "DL1ABC",          "DL1ABC",   nullptr},
    FieldCase{"callsign_trimmed_in_capitals", C, "  dl1abc/p ",  "DL1ABC/P", nullptr},
    FieldCase{"callsign_mixed_case_ssid",  C, "Ea8/dL1aBc-10",   "EA8/DL1ABC-10", nullptr},
    FieldCase{"callsign_sharp_s_not_raised", C, "DL1\xC3\x9F" "BC", nullptr, "only letters"},
    FieldCase{"callsign_prefix_and_ssid",  C, "EA8/DL1ABC-10",   "EA8/DL1ABC-10", nullptr},
    FieldCase{"callsign_twenty",           C, "ABCDEFGHIJ0123456789", "ABCDEFGHIJ0123456789", nullptr},
    FieldCase{"callsign_three",            C, "K1A",             "K1A",      nullptr},
    FieldCase{"callsign_space_inside",     C, "DL1 ABC",         nullptr, "only letters A to Z, digits, - and /"},
    FieldCase{"callsign_underscore",       C, "DL1ABC_P",        nullptr, "only letters"},
    FieldCase{"callsign_umlaut",           C, "DL1\xC3\x84" "BC", nullptr, "only letters"},
    FieldCase{"callsign_ampersand",        C, "DL1ABC&x=1",      nullptr, "only letters"},
    FieldCase{"callsign_too_short",        C, "K1",              nullptr, "3 to 20 characters"},
    FieldCase{"callsign_too_long",         C, "ABCDEFGHIJ0123456789X", nullptr, "3 to 20 characters"},
    FieldCase{"latitude_plain",            Lat, "49.73145",      "49.73145", nullptr},
    FieldCase{"latitude_negative",         Lat, "-33.5",         "-33.5",    nullptr},
    FieldCase{"latitude_plus",             Lat, "+5",            "5",        nullptr},
    FieldCase{"latitude_point_last",       Lat, "5.",            "5",        nullptr},
    FieldCase{"latitude_point_first",      Lat, ".5",            "0.5",      nullptr},
    FieldCase{"latitude_north_letter",     Lat, "49.73145N",     "49.73145", nullptr},
    FieldCase{"latitude_south_letter",     Lat, "33.5 s",        "-33.5",    nullptr},
    FieldCase{"latitude_pole",             Lat, "90",            "90",       nullptr},
    FieldCase{"latitude_south_pole",       Lat, "-90.0",         "-90",      nullptr},
    FieldCase{"latitude_past_pole",        Lat, "90.000001",     nullptr, "between -90 and 90"},
    FieldCase{"latitude_comma",            Lat, "49,73145",      nullptr, "with a point"},
    FieldCase{"latitude_exponent",         Lat, "4.9e1",         nullptr, "with a point"},
    FieldCase{"latitude_nan",              Lat, "nan",           nullptr, "with a point"},
    FieldCase{"latitude_inf",              Lat, "inf",           nullptr, "with a point"},
    FieldCase{"latitude_sign_only",        Lat, "-",             nullptr, "with a point"},
    FieldCase{"latitude_point_only",       Lat, ".",             nullptr, "with a point"},
    FieldCase{"latitude_two_points",       Lat, "49.7.3",        nullptr, "with a point"},
    FieldCase{"latitude_east_letter",      Lat, "12E",           nullptr, "with a point"},
    FieldCase{"latitude_sign_and_letter",  Lat, "-12N",          nullptr, "with a point"},
    FieldCase{"latitude_arabic_digits",    Lat, "\xD9\xA4\xD9\xA9", nullptr, "with a point"},
    FieldCase{"longitude_east_letter",     Lon, "8.95564E",      "8.95564",  nullptr},
    FieldCase{"longitude_west_letter",     Lon, "8.95564w",      "-8.95564", nullptr},
    FieldCase{"longitude_antimeridian",    Lon, "-180",          "-180",     nullptr},
    FieldCase{"longitude_past_antimeridian", Lon, "-180.0001",   nullptr, "between -180 and 180"},
    FieldCase{"longitude_north_letter",    Lon, "8N",            nullptr, "with a point"},
    FieldCase{"norad_plain",               N, "43017",           "43017",    nullptr},
    FieldCase{"norad_largest",             N, "999999999",       "999999999", nullptr},
    FieldCase{"norad_leading_zeros",       N, "0043017",         "43017",    nullptr},
    FieldCase{"norad_zero",                N, "0",               nullptr, "from 1 to 999999999"},
    FieldCase{"norad_too_big",             N, "1000000000",      nullptr, "from 1 to 999999999"},
    FieldCase{"norad_negative",            N, "-5",              nullptr, "whole number, such as"},
    FieldCase{"norad_decimal",             N, "4.3",             nullptr, "whole number, such as"},
    FieldCase{"norad_letters",             N, "ISS",             nullptr, "whole number, such as"},
    FieldCase{"url_satnogs",               U, "https://db.satnogs.org/api/telemetry/", "https://db.satnogs.org/api/telemetry/", nullptr},
    FieldCase{"url_http_port",             U, "http://localhost:8080/x", "http://localhost:8080/x", nullptr},
    FieldCase{"url_upper_scheme",          U, "HTTPS://db.satnogs.org/", "HTTPS://db.satnogs.org/", nullptr},
    FieldCase{"url_ftp",                   U, "ftp://db.satnogs.org/", nullptr, "http:// or https://"},
    FieldCase{"url_no_scheme",             U, "db.satnogs.org/api/telemetry/", nullptr, "http:// or https://"},
    FieldCase{"url_file",                  U, "file:///etc/passwd", nullptr, "http:// or https://"},
    FieldCase{"url_no_host",               U, "https:///api/telemetry/", nullptr, "name a host"},
    FieldCase{"url_space_in_host",         U, "https://db satnogs.org/", nullptr, "http:// or https://"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SetField, EmptyTextClearsTheFieldAndCheckStationThenAsksForIt)
{
    for (const StationField f : {C, Lat, Lon, N, U}) {
        StationSettings s = goodStation();
        EXPECT_FALSE(setStationField(s, f, QStringLiteral("  ")).has_value());
        EXPECT_TRUE(stationFieldText(s, f).isEmpty());
        const auto problems = checkStation(s);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].field, f);
    }
}

// ---- the whole station

struct CheckCase {
    const char* name;
    void (*spoil)(StationSettings&);
    std::vector<StationField> flagged;
    const char* problem;  // a part of the first message
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, NamesEveryBadFieldInOrder)
{
    const CheckCase& c = GetParam();
    StationSettings s = goodStation();
    c.spoil(s);
    const auto problems = checkStation(s);
    std::vector<StationField> fields;
    for (const auto& p : problems) fields.push_back(p.field);
    EXPECT_EQ(fields, c.flagged);
    if (c.problem) {
        ASSERT_FALSE(problems.empty());
        EXPECT_TRUE(problems[0].message.contains(QString::fromUtf8(c.problem))) << problems[0].message.toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::Values(
    CheckCase{"good", [](StationSettings&) {}, {}, nullptr},
    CheckCase{"forwarding_off_is_no_problem", [](StationSettings& s) { s.forwarding = false; }, {}, nullptr},
    CheckCase{"nothing_set", [](StationSettings& s) { s = StationSettings{}; }, {C, Lat, Lon, N, U}, "Set the station's callsign."},
    CheckCase{"no_norad_id", [](StationSettings& s) { s.noradId.reset(); }, {N}, "frames are not forwarded without it"},
    CheckCase{"norad_zero", [](StationSettings& s) { s.noradId = 0; }, {N}, "from 1 to"},
    CheckCase{"latitude_nan", [](StationSettings& s) { s.latitude = std::nan(""); }, {Lat}, "between -90 and 90"},
    CheckCase{"longitude_infinite", [](StationSettings& s) { s.longitude = std::numeric_limits<double>::infinity(); }, {Lon}, "between -180 and 180"},
    CheckCase{"latitude_91_and_bad_url", [](StationSettings& s) { s.latitude = 91; s.serverUrl = QStringLiteral("gopher://x/"); }, {Lat, U}, "between -90 and 90"},
    CheckCase{"callsign_with_newline", [](StationSettings& s) { s.callsign = QStringLiteral("DL1ABC\nX"); }, {C}, "only letters"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- where they are kept

TEST(StationStore, RoundTripsThroughASettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ASSERT_TRUE(saveStationSettings(settings, goodStation()));
    }
    QSettings settings(path, QSettings::IniFormat);
    const StationSettings back = loadStationSettings(settings);
    const StationSettings good = goodStation();
    EXPECT_EQ(back.callsign, good.callsign);
    EXPECT_EQ(back.latitude, good.latitude);
    EXPECT_EQ(back.longitude, good.longitude);
    EXPECT_EQ(back.noradId, good.noradId);
    EXPECT_EQ(back.serverUrl, good.serverUrl);
    EXPECT_TRUE(back.forwarding);
}

// A file written by hand, or by a version that kept the case as typed: read in capitals, and
// written back so.
TEST(StationStore, ACallsignInSmallLettersIsReadAndStoredInCapitals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("callsign"), QStringLiteral("dl1abc/p"));
    }
    StationSettings back;
    {
        QSettings settings(path, QSettings::IniFormat);
        back = loadStationSettings(settings);
        EXPECT_EQ(back.callsign, QStringLiteral("DL1ABC/P"));
        ASSERT_TRUE(saveStationSettings(settings, back));
    }
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("callsign")).toString(), QStringLiteral("DL1ABC/P"));
}

TEST(StationStore, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        QSettings settings(path, QSettings::IniFormat);
        StationSettings s = goodStation();
        s.longitude = -8.95564;
        ASSERT_TRUE(saveStationSettings(settings, s));
    }
    QLocale::setDefault(QLocale::c());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("latitude=49.73145\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("longitude=-8.95564\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("noradId=43017\n")) << text.toStdString();
}

TEST(StationStore, UnsetFieldsLeaveNoKeyAndLoadUnset)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ASSERT_TRUE(saveStationSettings(settings, goodStation()));
        StationSettings s = goodStation();
        s.noradId.reset();
        s.latitude.reset();
        ASSERT_TRUE(saveStationSettings(settings, s));
    }
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_FALSE(settings.contains(QStringLiteral("noradId")));
    EXPECT_FALSE(settings.contains(QStringLiteral("latitude")));
    const StationSettings back = loadStationSettings(settings);
    EXPECT_FALSE(back.noradId.has_value());
    EXPECT_FALSE(back.latitude.has_value());
    EXPECT_EQ(back.longitude, 8.95564);
}

TEST(StationStore, HandEditedValuesAreJudgedByCheckStation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "callsign=DL1ABC\nlatitude=\"49,7\"\nlongitude=200\nnoradId=x1\n"
        "serverUrl=https://db.satnogs.org/api/telemetry/\nforwarding=true\n");
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    const StationSettings s = loadStationSettings(settings);
    EXPECT_FALSE(s.latitude.has_value());  // unreadable: asked for again
    EXPECT_EQ(s.longitude, 200.0);         // readable but out of range: said so
    EXPECT_FALSE(s.noradId.has_value());
    const auto problems = checkStation(s);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_TRUE(problems[0].message.contains(QStringLiteral("Set the station's latitude.")));
    EXPECT_TRUE(problems[1].message.contains(QStringLiteral("between -180 and 180")));
    EXPECT_EQ(problems[2].field, StationField::NoradId);
}

TEST(StationStore, StandardPlaceIsSharedByBothProgramsAndRoundTrips)
{
    // The test's main points the standard places into a temporary folder.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(stationSettingsPath(), config + QStringLiteral("/corvane/station.conf"));
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("corvane-decoder"));
    EXPECT_EQ(stationSettingsPath(), config + QStringLiteral("/corvane/station.conf"));
    QCoreApplication::setApplicationName(appName);

    StationSettings s = goodStation();
    s.callsign = QStringLiteral("PA3XYZ");
    ASSERT_TRUE(saveStationSettings(s));
    EXPECT_TRUE(QFile::exists(config + QStringLiteral("/corvane/station.conf")));
    EXPECT_EQ(loadStationSettings().callsign, QStringLiteral("PA3XYZ"));
}

TEST(StationStore, AFileThatCannotBeWrittenIsAnError)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings settings(dir.filePath(QStringLiteral("not-a-folder/station.ini")), QSettings::IniFormat);
    QString error;
    EXPECT_FALSE(saveStationSettings(settings, goodStation(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be written"))) << error.toStdString();
}

// ---- what may be shown of the URL

struct RedactCase {
    const char* name;
    const char* url;
    const char* shown;
};

class Redact : public ::testing::TestWithParam<RedactCase> {};

TEST_P(Redact, ShowsNoUserPasswordQueryOrFragment)
{
    EXPECT_EQ(redactedUrl(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Redact, ::testing::Values(
    RedactCase{"plain", "https://db.satnogs.org/api/telemetry/", "https://db.satnogs.org/api/telemetry/"},
    RedactCase{"password", "https://user:s3cret@db.example.org:8443/api/", "https://db.example.org:8443/api/"},
    RedactCase{"token_as_user", "https://t0ken@db.example.org/api/", "https://db.example.org/api/"},
    RedactCase{"query_and_fragment", "http://127.0.0.1:8080/sids?token=abc&x=1#frag", "http://127.0.0.1:8080/sids"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
