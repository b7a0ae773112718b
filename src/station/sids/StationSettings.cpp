/*
 * Reads, checks, stores and shows the station's forwarding settings. Text from a dialog, the
 * command line or the settings file goes through parseField, which only converts it into a
 * StationSettings field, and then checkField, which judges the value. setStationField runs both on
 * a copy and commits only when neither objects. stationFieldText turns each field back into text
 * that parseField reads as the same value, and save and load use exactly that text under the keys
 * from settingsKey, so a save followed by a load gives the same fields. checkStation walks kFields
 * in enum order and collects at most one problem per field.
 */
#include "StationSettings.h"

#include <QUrl>
#include <charconv>
#include <cmath>
#include <memory>

namespace corvane {

namespace {

constexpr int kCallsignMin = 3;
constexpr int kCallsignMax = 20;  // room for prefixes and suffixes: "EA8/DL1ABC/P", "DL1ABC-10"
// checkNorad accepts 1 up to this, nine digits at most.
constexpr qint64 kNoradMax = 999'999'999;

// The standard place, the same for the window and corvane-decode.
std::unique_ptr<QSettings> standardSettings()
{
    // A new object on each call, native format and user scope; the unique_ptr frees it at the end
    // of the calling expression, so nothing is kept between calls.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("corvane"),
                                       QStringLiteral("station"));
}

// The settings keys; also what the window and the command line may call the fields.
const char* settingsKey(StationField field)
{
    switch (field) {
    case StationField::Callsign: return "callsign";
    case StationField::Latitude: return "latitude";
    case StationField::Longitude: return "longitude";
    case StationField::NoradId: return "noradId";
    case StationField::ServerUrl: return "serverUrl";
    }
    // Reached only for a value outside the five enumerators; the empty key then names no setting.
    return "";
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A decimal number as people write coordinates: an optional sign, digits with one point
// ("49.73145", "-8.9", "8", ".5"). No exponent, no grouping, no comma: "49,7" is refused
// rather than read as 497 or 49.
std::optional<double> parseDecimal(const QString& text)
{
    // The sign is read once at the start and kept apart: plain collects only digits and at most
    // one point, so from_chars sees unsigned fixed-point text. Example: "-8.9" sets negative,
    // plain is "8.9", and -8.9 is returned; "1.2.3" fails at the second point, and "." or "-" fail
    // for having no digit.
    int i = 0;
    const int n = text.size();
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) negative = text[i++] == QLatin1Char('-');
    int digits = 0, points = 0;
    std::string plain;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            ++digits;
        } else if (c == QLatin1Char('.') && points == 0) {
            ++points;
        } else {
            return std::nullopt;
        }
        // Only digits and the point reach this line, all ASCII, so the narrowing to char keeps
        // them as they are.
        plain.push_back(static_cast<char>(c.unicode()));
    }
    if (digits == 0) return std::nullopt;
    double value = 0;
    // chars_format::fixed refuses an exponent, and the end check makes sure the whole text was
    // read, not just a prefix.
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return negative ? -value : value;
}

// A coordinate, with either a sign or a hemisphere letter at its end.
std::optional<double> parseCoordinate(QString text, QChar positive, QChar negative)
{
    // The letter is matched after toUpper, so "49.7n" counts as north. Example: "8.95564W" as a
    // longitude gives sign -1, text "8.95564", and -8.95564; a text with no letter keeps sign 1
    // and its own sign goes to parseDecimal.
    int sign = 1;
    if (!text.isEmpty()) {
        const QChar last = text.back().toUpper();
        if (last == positive || last == negative) {
            sign = last == negative ? -1 : 1;
            text.chop(1);
            // Spaces between number and letter are dropped, so "8.9 W" reads; a sign together with
            // a letter, as in "-8.9W", is refused rather than combined.
            text = text.trimmed();
            if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) return std::nullopt;
        }
    }
    const auto value = parseDecimal(text);
    if (!value) return std::nullopt;
    return sign * *value;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    // At most eighteen digits, and eighteen nines lie below the qint64 maximum, so value * 10 +
    // digit cannot overflow; no sign is accepted, so the result is never negative.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::optional<StationProblem> problem(StationField field, QString message)
{
    return StationProblem{field, std::move(message)};
}

// One station, one name: "dl1abc/p" and "DL1ABC/P" are the same call, and a server keeps
// them apart. Only a to z are raised: other letters are refused by the check, and must not
// become acceptable by raising ("ß" would become "SS").
QString callsignInCapitals(const QString& text)
{
    // Works on UTF-16 units one by one, so the length never changes; anything outside a to z stays
    // as typed, for checkCallsign to refuse.
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// Reads the text into the field without judging the value; checkField does that.
std::optional<StationProblem> parseField(StationSettings& s, StationField field, const QString& typed)
{
    // Leading and trailing spaces never count. Text fields are stored as given; only the numbers
    // can fail here, and an empty number clears its optional, leaving checkField to report it as
    // not set.
    const QString text = typed.trimmed();
    switch (field) {
    case StationField::Callsign: s.callsign = callsignInCapitals(text); return std::nullopt;
    case StationField::ServerUrl: s.serverUrl = text; return std::nullopt;
    case StationField::Latitude:
    case StationField::Longitude: {
        const bool lat = field == StationField::Latitude;
        std::optional<double>& target = lat ? s.latitude : s.longitude;
        if (text.isEmpty()) {
            target.reset();
            return std::nullopt;
        }
        // Latitude takes N or S and longitude E or W; a latitude ending in E keeps its letter and
        // then fails in parseDecimal.
        const auto value = lat ? parseCoordinate(text, QLatin1Char('N'), QLatin1Char('S'))
                               : parseCoordinate(text, QLatin1Char('E'), QLatin1Char('W'));
        if (!value) {
            return problem(field, lat ? QStringLiteral("The latitude must be written in decimal degrees with a "
                                                       "point, such as 49.73145 or 49.73145N.")
                                      : QStringLiteral("The longitude must be written in decimal degrees with a "
                                                       "point, such as -8.95564 or 8.95564W."));
        }
        // The range is not checked here: a latitude of 95 is stored, and checkCoordinate refuses
        // it.
        target = value;
        return std::nullopt;
    }
    case StationField::NoradId: {
        if (text.isEmpty()) {
            s.noradId.reset();
            return std::nullopt;
        }
        const auto value = parseWholeNumber(text);
        if (!value) return problem(field, QStringLiteral("The NORAD ID must be a whole number, such as 43017."));
        s.noradId = value;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<StationProblem> checkCallsign(const QString& callsign)
{
    const StationField f = StationField::Callsign;
    if (callsign.isEmpty()) return problem(f, QStringLiteral("Set the station's callsign."));
    // Characters are tested before the length, so a text with a space gets that message whatever
    // its length; only a text of allowed characters is then measured, and "DL" (2) or a
    // 21-character call fails the 3-to-20 rule.
    for (const QChar c : callsign) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || isAsciiDigit(c) || c == QLatin1Char('-') ||
                        c == QLatin1Char('/');
        if (!ok) {
            return problem(
                f, QStringLiteral("The callsign \"%1\" may hold only letters A to Z, digits, - and /.").arg(callsign));
        }
    }
    if (callsign.size() < kCallsignMin || callsign.size() > kCallsignMax) {
        return problem(
            f, QStringLiteral("The callsign must have %1 to %2 characters.").arg(kCallsignMin).arg(kCallsignMax));
    }
    return std::nullopt;
}

std::optional<StationProblem> checkCoordinate(StationField f, const std::optional<double>& value)
{
    const bool lat = f == StationField::Latitude;
    if (!value)
        return problem(
            f, lat ? QStringLiteral("Set the station's latitude.") : QStringLiteral("Set the station's longitude."));
    // Both ends are included: -90, 90, -180 and 180 pass.
    const double limit = lat ? 90 : 180;
    // Written so that NaN fails too.
    if (!(*value >= -limit && *value <= limit)) {
        return problem(f, lat ? QStringLiteral("The latitude must lie between -90 and 90 degrees.")
                              : QStringLiteral("The longitude must lie between -180 and 180 degrees."));
    }
    return std::nullopt;
}

std::optional<StationProblem> checkNorad(const std::optional<qint64>& id)
{
    const StationField f = StationField::NoradId;
    if (!id) {
        return problem(f, QStringLiteral("Set the NORAD ID of the satellite: frames are not forwarded without it."));
    }
    // Zero and anything above nine digits are refused; parseWholeNumber already keeps values
    // non-negative.
    if (*id < 1 || *id > kNoradMax) {
        return problem(f, QStringLiteral("The NORAD ID must be a whole number from 1 to %1.").arg(kNoradMax));
    }
    return std::nullopt;
}

std::optional<StationProblem> checkUrl(const QString& text)
{
    const StationField f = StationField::ServerUrl;
    if (text.isEmpty()) return problem(f, QStringLiteral("Set the URL of the SiDS server."));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return problem(f, QStringLiteral("The server URL must be an http:// or https:// address."));
    }
    // Checked apart from validity: a valid URL with an http scheme can still lack a host.
    if (url.host().isEmpty()) return problem(f, QStringLiteral("The server URL must name a host."));
    return std::nullopt;
}

std::optional<StationProblem> checkField(const StationSettings& s, StationField field)
{
    switch (field) {
    case StationField::Callsign: return checkCallsign(s.callsign);
    case StationField::Latitude: return checkCoordinate(field, s.latitude);
    case StationField::Longitude: return checkCoordinate(field, s.longitude);
    case StationField::NoradId: return checkNorad(s.noradId);
    case StationField::ServerUrl: return checkUrl(s.serverUrl);
    }
    return std::nullopt;
}

// The order of StationField, which is the order in which checkStation reports problems and save
// and load visit the keys.
constexpr StationField kFields[] = {StationField::Callsign, StationField::Latitude, StationField::Longitude,
                                    StationField::NoradId, StationField::ServerUrl};

// The shortest text that reads back as the same double; never locale-dependent.
QString shortestText(double value)
{
    // to_chars without a format gives the shortest text that reads back as the same double, always
    // with '.' as the point, e.g. -8.95564 gives "-8.95564"; on failure the field shows empty.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
}

}  // namespace

std::vector<StationProblem> checkStation(const StationSettings& station)
{
    // Every field is checked even after a problem, so all problems can be shown at once.
    std::vector<StationProblem> problems;
    for (const StationField f : kFields) {
        if (auto p = checkField(station, f)) problems.push_back(std::move(*p));
    }
    return problems;
}

std::optional<StationProblem> setStationField(StationSettings& station, StationField field, const QString& text)
{
    // Parse and check run on a copy, so a refused text leaves station untouched. Example: latitude
    // "95N" parses to 95, checkCoordinate refuses it, and the old latitude stays; an empty text
    // clears the field and is committed without a check.
    StationSettings candidate = station;
    if (auto p = parseField(candidate, field, text)) return p;
    // An empty text clears the field; that it is missing is checkStation's to say.
    if (!text.trimmed().isEmpty()) {
        if (auto p = checkField(candidate, field)) return p;
    }
    station = std::move(candidate);
    return std::nullopt;
}

QString stationFieldText(const StationSettings& station, StationField field)
{
    switch (field) {
    case StationField::Callsign: return station.callsign;
    case StationField::ServerUrl: return station.serverUrl;
    case StationField::Latitude: return station.latitude ? shortestText(*station.latitude) : QString();
    case StationField::Longitude: return station.longitude ? shortestText(*station.longitude) : QString();
    case StationField::NoradId: return station.noradId ? QString::number(*station.noradId) : QString();
    }
    return {};
}

QString stationSettingsPath() { return standardSettings()->fileName(); }

StationSettings loadStationSettings() { return loadStationSettings(*standardSettings()); }

StationSettings loadStationSettings(QSettings& settings)
{
    // A fresh object: every field starts unset, and a missing key reads as an empty string, so its
    // field stays unset or empty; parseField's problems are dropped on purpose.
    StationSettings station;
    for (const StationField f : kFields) {
        // A hand-edited value that does not read is left unset, so that checkStation asks
        // for it; a value out of range is kept, so that checkStation says what is wrong.
        parseField(station, f, settings.value(QLatin1String(settingsKey(f))).toString());
    }
    // A missing key means forwarding is off.
    station.forwarding = settings.value(QStringLiteral("forwarding"), false).toBool();
    return station;
}

bool saveStationSettings(const StationSettings& station, QString* error)
{
    return saveStationSettings(*standardSettings(), station, error);
}

bool saveStationSettings(QSettings& settings, const StationSettings& station, QString* error)
{
    // Each field is written as stationFieldText gives it, so load reads back the same value; an
    // unset or empty field removes its key instead of storing an empty one.
    for (const StationField f : kFields) {
        const QString text = stationFieldText(station, f);
        if (text.isEmpty()) {
            settings.remove(QLatin1String(settingsKey(f)));
        } else {
            settings.setValue(QLatin1String(settingsKey(f)), text);
        }
    }
    settings.setValue(QStringLiteral("forwarding"), station.forwarding);
    // sync writes to storage now, and only then can status report a failed write, so it is checked
    // after.
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    if (error) {
        *error = QStringLiteral("The station settings could not be written to %1.").arg(settings.fileName());
    }
    return false;
}

QString redactedUrl(const QString& url)
{
    // Built with QUrl's default tolerant parsing, so even a URL that checkUrl refuses is shown,
    // without user info, query or fragment.
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace corvane
