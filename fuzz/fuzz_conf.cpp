// Arbitrary bytes as conf.ini. Besides the sanitizers the target checks what must hold for
// any file: the line ends (CR LF, LF or CR) do not change the settings, nor does a missing
// newline at the end, nor a UTF-8 byte-order mark before the first line; and text without
// any "=" leaves the defaults alone.

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Settings.h"

namespace {

using corvane::ui::ImageSettings;
using corvane::ui::parseConf;

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz_conf: invariant broken: %s\n", what);
    std::abort();
}

bool same(const ImageSettings& a, const ImageSettings& b)
{
    return a.imagePath == b.imagePath && a.screenshotButton == b.screenshotButton;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Defaults that no file can produce by accident, so that "left alone" is visible.
    const ImageSettings defaults{QStringLiteral("\x01"
                                                "default/"),
                                 false};
    const ImageSettings got = parseConf(text, defaults);

    QByteArray lf = text;
    lf.replace("\r\n", "\n");
    check(same(parseConf(lf, defaults), got), "CR LF and LF line ends give the same settings");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    check(same(parseConf(cr, defaults), got), "CR and LF line ends give the same settings");
    if (!text.endsWith('\n') && !text.endsWith('\r'))
        check(same(parseConf(text + "\r\n", defaults), got), "a last line without its newline still counts");
    if (!text.startsWith("\xEF\xBB\xBF"))
        check(same(parseConf("\xEF\xBB\xBF" + text, defaults), got), "a byte-order mark changes nothing");
    if (!text.contains('=')) check(same(got, defaults), "a file without any '=' keeps every default");
    return 0;
}
