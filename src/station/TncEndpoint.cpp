/*
 * Turns the text a user gives for a TNC into a TncEndpoint, and turns an endpoint back into text
 * for status lines. parseTncEndpoint trims the text and hands anything starting with / to
 * parseSerial. Any other text is split into HOST:PORT or [IPv6]:PORT, the host's characters or
 * address family are checked, and the port's range is checked through number(). Every rejection
 * goes through fail(), which writes a sentence naming the text and the reason when an error
 * pointer is given, and returns nothing.
 */
#include "TncEndpoint.h"

#include <QHostAddress>

namespace corvane {

namespace {

// The range of serial speeds accepted after a colon; without a speed the struct's default of 9600
// stays.
constexpr qint32 kLowestBaud = 50;
constexpr qint32 kHighestBaud = 4000000;

bool allDigits(const QString& s)
{
    // An empty string is not a number, so number() rejects it as well.
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A decimal number within [low, high]; nothing for signs, blanks, or too many digits.
std::optional<qint64> number(const QString& s, qint64 low, qint64 high)
{
    // Twelve digits at most keep toLongLong well inside qint64, and only ASCII digits pass, so no
    // sign or blank reaches it.
    if (!allDigits(s) || s.size() > 12) return std::nullopt;
    const qint64 v = s.toLongLong();
    if (v < low || v > high) return std::nullopt;
    return v;
}

// An empty host passes this loop, so the caller checks for emptiness first.
bool validHostName(const QString& host)
{
    for (const QChar c : host) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                        c == u'.' || c == u'_';
        if (!ok) return false;
    }
    return true;
}

// Returns nothing so that a caller can return fail(...) directly; error may be null.
std::optional<TncEndpoint> fail(QString* error, const QString& text, const QString& why)
{
    if (error) *error = QStringLiteral("bad TNC \"%1\": %2").arg(text, why);
    return std::nullopt;
}

std::optional<TncEndpoint> parseSerial(const QString& text, QString* error)
{
    TncEndpoint e;
    e.kind = TncEndpoint::Kind::Serial;
    e.device = text;
    // The last colon splits the text: /dev/ttyUSB0:19200 gives /dev/ttyUSB0 and 19200.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        const QString speed = text.mid(colon + 1);
        // Device names may hold colons themselves (/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0):
        // only letters and digits after the last one are taken as a speed.
        bool speedLike = true;
        for (const QChar c : speed)
            if (!c.isLetterOrNumber() || c.unicode() > 127) speedLike = false;
        // Letters count too, so /dev/tty:fast is reported as a bad speed instead of being taken as
        // a device name; an empty tail also counts and is rejected.
        if (speedLike) {
            if (speed.isEmpty()) return fail(error, text, QStringLiteral("no speed after ':'"));
            const auto baud = number(speed, kLowestBaud, kHighestBaud);
            if (!baud)
                return fail(error, text,
                            QStringLiteral("the speed must be a number of baud from %1 to %2")
                                .arg(kLowestBaud)
                                .arg(kHighestBaud));
            // The suffix is cut off only once the speed is valid; otherwise the whole text stays
            // the device.
            e.device = text.left(colon);
            e.baud = static_cast<qint32>(*baud);
        }
    }
    // A bare / names no device, and neither does /:9600, which leaves / after the cut.
    if (e.device == u"/") return fail(error, text, QStringLiteral("no serial device"));
    return e;
}

}  // namespace

QString TncEndpoint::describe() const
{
    if (kind == Kind::Serial) return QStringLiteral("%1 at %2 baud").arg(device).arg(baud);
    // A host holding a colon came from brackets, so it is bracketed again: ::1 with port 8001
    // gives [::1]:8001.
    if (host.contains(u':')) return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<TncEndpoint> parseTncEndpoint(const QString& given, QString* error)
{
    const QString text = given.trimmed();
    if (text.isEmpty()) {
        if (error) *error = QStringLiteral("no TNC given: expected HOST:PORT or a serial DEVICE[:BAUD]");
        return std::nullopt;
    }
    // A leading / always means serial; validHostName would reject / in a host anyway.
    if (text.startsWith(u'/')) return parseSerial(text, error);

    TncEndpoint e;
    QString portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) return fail(error, text, QStringLiteral("no ']' after the IPv6 address"));
        // [] gives an empty host, which QHostAddress reads as null and rejects.
        e.host = text.mid(1, close - 1);
        const QHostAddress address(e.host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, text, QStringLiteral("\"%1\" is not an IPv6 address").arg(e.host));
        if (close + 1 >= text.size() || text[close + 1] != u':')
            return fail(error, text, QStringLiteral("expected ':' and a port after ']'"));
        portText = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon < 0)
            return fail(error, text,
                        QStringLiteral("no port: expected HOST:PORT, or a serial device path starting with /"));
        // More than one colon without brackets, as in ::1:8001, is taken as an unbracketed IPv6
        // address.
        if (text.indexOf(u':') != colon)
            return fail(error, text, QStringLiteral("an IPv6 address needs brackets: [ADDRESS]:PORT"));
        e.host = text.left(colon);
        portText = text.mid(colon + 1);
        if (e.host.isEmpty()) return fail(error, text, QStringLiteral("no host before the port"));
        if (!validHostName(e.host))
            return fail(error, text, QStringLiteral("\"%1\" is not a host name or address").arg(e.host));
    }
    if (portText.isEmpty()) return fail(error, text, QStringLiteral("no port after ':'"));
    // Port 0 is refused, and the range keeps the value within quint16 for the cast below.
    const auto port = number(portText, 1, 65535);
    if (!port) return fail(error, text, QStringLiteral("the port must be a number from 1 to 65535"));
    e.port = static_cast<quint16>(*port);
    return e;
}

}  // namespace corvane
