#pragma once

#include <QString>
#include <QtGlobal>

#include "../WaitUntil.h"

namespace corvane::test {

using corvane::testing::waitUntil;

// Points the standard settings and data places into home, before anything can look them
// up, so that no test ever reads or writes the user's own station settings or spool.
inline void usePrivateHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
}

}  // namespace corvane::test
