// The team server's SiDS form and field readers on any bytes a client may send. Each reader
// must either refuse or give a value that its own rules hold for: a frame that reads back
// as the same hex, a time whose ISO text reads back as the same instant, a coordinate in
// range; and a refused reception gets a reason of one line.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Form.h"
#include "Ingest.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::server;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto bytes = readHex(text)) {
        check(bytes->size() * 2 == text.size(), "hex length");
        static const char digits[] = "0123456789abcdef";
        for (std::size_t k = 0; k < bytes->size(); ++k) {
            check(digits[(*bytes)[k] >> 4] == std::tolower(static_cast<unsigned char>(text[2 * k])), "hex digit");
            check(digits[(*bytes)[k] & 15] == std::tolower(static_cast<unsigned char>(text[2 * k + 1])), "hex digit");
        }
    }
    if (const auto ms = readIsoMillis(text)) check(readIsoMillis(isoMillis(*ms)) == ms, "ISO time round trip");
    for (const bool latitude : {true, false})
        if (const auto c = readCoordinate(text, latitude))
            check(std::isfinite(*c) && std::fabs(*c) <= (latitude ? 90 : 180), "coordinate range");

    if (const auto fields = parseForm(text)) {
        for (const auto& [name, value] : *fields) check(name.size() + value.size() <= text.size(), "field size");
    }
    const ReceptionParse r = readReception(text, 99999, 1498492809000);
    if (r.reception) {
        check(!r.reception->frame.empty() && !r.reception->record.source.empty(), "reception fields");
    } else {
        check(!r.error.empty(), "a refusal without a reason");
        for (const char c : r.error) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "reason of one line");
    }
    return 0;
}
