#include "format/ValueFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cfenv>
#include <charconv>
#include <cmath>

#include "base/Text.h"
#include "store/Catalogue.h"
#include "store/ChannelStore.h"

namespace corvane {

namespace {

// The locale's long time pattern without its time-zone part, and the "( )" or "[ ]" some
// locales put around it: the dates shown are plain on-board clock readings, not local times.
QString timeWithoutZone(QString format)
{
    static const QRegularExpression zone(QStringLiteral("\\s*[(\\[]?\\bt+\\b[)\\]]?\\s*"));
    return format.replace(zone, QStringLiteral(" ")).trimmed();
}

std::string toUtf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The locale of one category, found as the C library finds it: LC_ALL, then the category's
// own variable, then LANG. Qt's system locale answers numbers from one of these and dates
// from another, but names only the first; read apart, the choice of the ISO dates below
// follows the same variable as the date patterns do.
QLocale categoryLocale(const char* category)
{
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (!name.isEmpty()) return QLocale(QString::fromLatin1(name));
    }
    return QLocale::c();
}

std::optional<QDateTime> dateTimeOf(double seconds)
{
    // QDateTime spans far more than any 32-bit count of seconds; refuse what it cannot hold.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return std::nullopt;
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    const auto whole = static_cast<qint64>(std::floor(seconds));
    const auto ms = static_cast<qint64>(std::llround((seconds - static_cast<double>(whole)) * 1000));
    QDateTime dt = epoch.addSecs(whole).addMSecs(ms);
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

}  // namespace

struct ValueFormatter::Locale {
    QLocale time;
    QString dateFormat;
    QString timeFormat;
    std::string decimalPoint;  // UTF-8
    QChar decimalPointChar;    // the same, where it is one character
};

double roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even unless somebody
    // changed it; say so explicitly rather than rely on it.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

std::string FormatUptime(double s)
{
    const double days = std::floor(s / 86400);
    const double hours = std::floor((s - 86400 * days) / 3600);
    const double minutes = std::floor((s - 86400 * days - 3600 * hours) / 60);
    const double secs = roundHalfEven(s - 86400 * days - 3600 * hours - 60 * minutes);
    return uptimeText(static_cast<long long>(days), static_cast<long long>(hours), static_cast<long long>(minutes),
                      static_cast<long long>(secs));
}

ValueFormatter::ValueFormatter(std::string_view name)
{
    auto l = std::make_unique<Locale>();
    const QString given = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QLocale numbers = name.empty() ? categoryLocale("LC_NUMERIC") : QLocale(given);
    l->time = name.empty() ? categoryLocale("LC_TIME") : QLocale(given);
    const QString point = numbers.decimalPoint();
    l->decimalPoint = toUtf8(point);
    l->decimalPointChar = point.size() == 1 ? point.front() : QChar();
    if (l->time.language() == QLocale::C) {
        // The C locale's own patterns spell out month names; a ground station without a
        // configured locale gets the ISO form instead.
        l->dateFormat = QStringLiteral("yyyy-MM-dd");
        l->timeFormat = QStringLiteral("HH:mm:ss");
    } else {
        l->dateFormat = l->time.dateFormat(QLocale::ShortFormat);
        l->timeFormat = timeWithoutZone(l->time.timeFormat(QLocale::LongFormat));
    }
    locale_ = std::move(l);
}

ValueFormatter::~ValueFormatter() = default;

std::string ValueFormatter::UnixToDate(double seconds) const
{
    const auto dt = dateTimeOf(seconds);
    if (!dt) return {};
    QString text = locale_->time.toString(dt->date(), locale_->dateFormat);
    if (dt->time() != QTime(0, 0)) text += QLatin1Char(' ') + locale_->time.toString(dt->time(), locale_->timeFormat);
    return toUtf8(text);
}

std::string ValueFormatter::fixed2(double value) const
{
    if (std::isnan(value)) return "nan";
    // Correctly rounded from the exact binary value (an exact tie goes to the even digit),
    // as printf does; only the decimal separator comes from the locale. The minus stays the
    // plain "-" that the "0.00" pattern writes: many locales' own sign (U+2212, or one with a
    // direction mark) is no character of a number a user copies into a spreadsheet.
    char digits[400];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    const std::string_view whole(digits, static_cast<std::size_t>(r.ptr - digits));
    const std::size_t point = whole.find('.');
    std::string text(whole.substr(0, point));
    if (point != std::string_view::npos) {
        text += locale_->decimalPoint;
        text += whole.substr(point + 1);
    }
    return text;
}

std::string ValueFormatter::reportText(std::string_view text) const
{
    std::string out;
    out.reserve(text.size());
    for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
        if (c.unicode() <= 0xFF)
            out.push_back(static_cast<char>(c.unicode()));
        else
            out.push_back(c == locale_->decimalPointChar ? '.' : '?');
    }
    return out;
}

std::optional<std::string> ValueFormatter::text(int channel, double v, const ChannelStore& store) const
{
    switch (ChannelCatalogue::formatClass(channel)) {
    case FormatClass::Integer: {
        const double r = roundHalfEven(v);
        // Counters are unsigned 32-bit and shown in full; anything beyond 64 bits (or NaN)
        // cannot be written as an integer and leaves the box as it was.
        if (!(r >= -9.2e18 && r <= 9.2e18)) return std::nullopt;
        return std::to_string(static_cast<long long>(r));
    }
    case FormatClass::Boolean: return v != 0 ? "True" : "False";
    case FormatClass::Uptime:
        if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
        return FormatUptime(v);
    case FormatClass::UnixDate: return UnixToDate(v);
    case FormatClass::RxUptimeText: return store[kRxUptimeChannel].TextA;
    case FormatClass::TxUptimeText: return store[kTxUptimeChannel].TextB;
    case FormatClass::Fixed2: return fixed2(v);
    }
    return std::nullopt;
}

std::string ValueFormatter::textOrNumber(int channel, double value, const ChannelStore& store) const
{
    if (auto shown = text(channel, value, store)) return std::move(*shown);
    return toUtf8(QString::number(value, 'g', 10));
}

}  // namespace corvane
