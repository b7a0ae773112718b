/*
 * Checks parseTncEndpoint against two tables of text. Text that should parse must give exactly the
 * expected endpoint, and describe() must give the expected canonical text. Text that should be
 * refused must give no value and exactly the expected error message. TCP is written HOST:PORT,
 * with an IPv6 host in brackets. Serial is a path starting with / and an optional speed after its
 * last colon, so a by-path device with colons inside it still parses.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "TncEndpoint.h"

using namespace corvane;

namespace {

// Cases print as their names, so that test lists (and ctest) show what a case is.
template <class Case>
requires requires(const Case& c) { c.name; }
// The requires clause takes any case type with a name member, so both GoodCase and BadCase print
// through this one template.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using Kind = TncEndpoint::Kind;

// One accepted input: the text as a user would type it, the endpoint it must equal, and what
// describe() must say for it.
struct GoodCase {
    const char* name;
    const char* text;
    TncEndpoint endpoint;
    // Canonical form: surrounding blanks dropped, "08001" shown as 8001, IPv6 put back in
    // brackets, and serial given as "DEVICE at N baud".
    const char* described;
};

class EndpointParses : public ::testing::TestWithParam<GoodCase> {};

TEST_P(EndpointParses, AsWritten)
{
    const GoodCase& c = GetParam();
    QString error;
    const auto e = parseTncEndpoint(QString::fromUtf8(c.text), &error);
    // The error is streamed only so that a case that fails to parse shows the parser's reason.
    ASSERT_TRUE(e.has_value()) << error.toStdString();
    EXPECT_EQ(*e, c.endpoint);
    // describe() is compared as std::string, so the wording must match character for character.
    EXPECT_EQ(e->describe().toStdString(), c.described);
}

// A TCP endpoint must still carry an empty device and baud 9600, because the parser's result is
// compared whole with operator==.
TncEndpoint tcp(const char* host, quint16 port) { return {Kind::Tcp, host, port, {}, 9600}; }
// A serial endpoint must carry an empty host and port 0. With no speed given the expected baud is
// 9600, as in serial_default.
TncEndpoint serial(const char* device, qint32 baud) { return {Kind::Serial, {}, 0, device, baud}; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, EndpointParses, ::testing::Values(
    GoodCase{"dire_wolf_default",  "localhost:8001",        tcp("localhost", 8001),     "localhost:8001"},
    GoodCase{"ipv4",               "192.0.2.7:8001",        tcp("192.0.2.7", 8001),     "192.0.2.7:8001"},
    GoodCase{"ipv6_in_brackets",   "[::1]:8001",            tcp("::1", 8001),           "[::1]:8001"},
    GoodCase{"ipv6_full",          "[2001:db8::5]:1",       tcp("2001:db8::5", 1),      "[2001:db8::5]:1"},
    GoodCase{"highest_port",       "tnc.local:65535",       tcp("tnc.local", 65535),    "tnc.local:65535"},
    GoodCase{"blanks_around",      "  localhost:8001\n",    tcp("localhost", 8001),     "localhost:8001"},
    GoodCase{"leading_zero_port",  "localhost:08001",       tcp("localhost", 8001),     "localhost:8001"},
    GoodCase{"serial_default",     "/dev/ttyUSB0",          serial("/dev/ttyUSB0", 9600), "/dev/ttyUSB0 at 9600 baud"},
    GoodCase{"serial_speed",       "/dev/ttyACM0:115200",   serial("/dev/ttyACM0", 115200), "/dev/ttyACM0 at 115200 baud"},
    GoodCase{"serial_by_path",     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
             serial("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 9600),
             "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 at 9600 baud"},
    GoodCase{"serial_by_path_speed", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:1200",
             serial("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 1200),
             "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 at 1200 baud"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct BadCase {
    // One refused input and the exact message it must produce.
    const char* name;
    const char* text;
    // Apart from empty or blank input, each message quotes the input as typed, inside "bad TNC
    // \"...\":", then gives the reason.
    const char* error;
};

// A refused input must give no value and must also leave the reason in the error out-parameter.
class EndpointRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(EndpointRefused, WithAReason)
{
    const BadCase& c = GetParam();
    QString error;
    EXPECT_FALSE(parseTncEndpoint(QString::fromUtf8(c.text), &error).has_value());
    // The ranges cut both ways. "localhost:08001" parses, but "+80" and ports 0 and 65536 are
    // refused. Baud 4000000 is the top of the range, so 4000001 fails.
    EXPECT_EQ(error.toStdString(), c.error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, EndpointRefused, ::testing::Values(
    BadCase{"empty",             "",                 "no TNC given: expected HOST:PORT or a serial DEVICE[:BAUD]"},
    BadCase{"blank",             "   ",              "no TNC given: expected HOST:PORT or a serial DEVICE[:BAUD]"},
    BadCase{"host_only",         "localhost",        "bad TNC \"localhost\": no port: expected HOST:PORT, or a serial device path starting with /"},
    BadCase{"relative_device",   "ttyUSB0",          "bad TNC \"ttyUSB0\": no port: expected HOST:PORT, or a serial device path starting with /"},
    BadCase{"no_port_after_colon", "localhost:",     "bad TNC \"localhost:\": no port after ':'"},
    BadCase{"no_host",           ":8001",            "bad TNC \":8001\": no host before the port"},
    BadCase{"port_zero",         "localhost:0",      "bad TNC \"localhost:0\": the port must be a number from 1 to 65535"},
    BadCase{"port_too_big",      "localhost:65536",  "bad TNC \"localhost:65536\": the port must be a number from 1 to 65535"},
    BadCase{"port_huge",         "localhost:99999999999999999999", "bad TNC \"localhost:99999999999999999999\": the port must be a number from 1 to 65535"},
    BadCase{"port_signed",       "localhost:+80",    "bad TNC \"localhost:+80\": the port must be a number from 1 to 65535"},
    BadCase{"port_name",         "localhost:kiss",   "bad TNC \"localhost:kiss\": the port must be a number from 1 to 65535"},
    BadCase{"blank_in_host",     "my host:8001",     "bad TNC \"my host:8001\": \"my host\" is not a host name or address"},
    BadCase{"ipv6_bare",         "::1:8001",         "bad TNC \"::1:8001\": an IPv6 address needs brackets: [ADDRESS]:PORT"},
    BadCase{"bracket_open",      "[::1:8001",        "bad TNC \"[::1:8001\": no ']' after the IPv6 address"},
    BadCase{"no_colon_after_bracket", "[::1]8001",   "bad TNC \"[::1]8001\": expected ':' and a port after ']'"},
    BadCase{"ipv4_in_brackets",  "[127.0.0.1]:8001", "bad TNC \"[127.0.0.1]:8001\": \"127.0.0.1\" is not an IPv6 address"},
    BadCase{"empty_brackets",    "[]:8001",          "bad TNC \"[]:8001\": \"\" is not an IPv6 address"},
    BadCase{"serial_no_speed",   "/dev/ttyUSB0:",    "bad TNC \"/dev/ttyUSB0:\": no speed after ':'"},
    BadCase{"serial_speed_zero", "/dev/ttyUSB0:0",   "bad TNC \"/dev/ttyUSB0:0\": the speed must be a number of baud from 50 to 4000000"},
    BadCase{"serial_speed_word", "/dev/ttyUSB0:96k", "bad TNC \"/dev/ttyUSB0:96k\": the speed must be a number of baud from 50 to 4000000"},
    BadCase{"serial_too_fast",   "/dev/ttyUSB0:4000001", "bad TNC \"/dev/ttyUSB0:4000001\": the speed must be a number of baud from 50 to 4000000"},
    BadCase{"root_alone",        "/",                "bad TNC \"/\": no serial device"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
