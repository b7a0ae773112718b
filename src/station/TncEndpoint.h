#pragma once

// Where the TNC is, as a user writes it: HOST:PORT for a KISS server on TCP (an IPv6
// address in brackets, [::1]:8001), or DEVICE[:BAUD] for a serial TNC (a path starting
// with /, 9600 baud unless given).

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

struct TncEndpoint {
    enum class Kind { Tcp, Serial };
    static constexpr qint32 kDefaultBaud = 9600;

    Kind kind = Kind::Tcp;
    QString host;  // TCP: a name or an address; an IPv6 address without its brackets
    quint16 port = 0;
    QString device;  // serial: the device's path
    qint32 baud = kDefaultBaud;

    // "localhost:8001", "[::1]:8001", "/dev/ttyUSB0 at 9600 baud": for status lines.
    QString describe() const;
    bool operator==(const TncEndpoint&) const = default;
};

// The endpoint, or nothing and a sentence saying what is wrong with the text.
std::optional<TncEndpoint> parseTncEndpoint(const QString& text, QString* error);

}  // namespace corvane
