/*
 * Builds the program's fonts from ordered family lists: withFamilies sets the families, a style
 * hint and a point size, and each public function adds its own settings on top. Qt uses the first
 * listed family the system has, and the style hint picks a generic face when none of them is
 * found.
 */
#include "Fonts.h"

#include <QStringList>

namespace corvane::ui {

namespace {

QFont withFamilies(const QStringList& families, QFont::StyleHint hint, double points)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    return font;
}

}  // namespace

QFont uiFont(double points, bool bold)
{
    // Narrow faces first: the captions were measured in a narrow bitmap font.
    QFont font = withFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
         QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
         QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")},
        QFont::SansSerif, points);
    font.setBold(bold);
    return font;
}

QFont fixedFont(double points)
{
    QFont font =
        withFamilies({QStringLiteral("Courier New"), QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")},
                     QFont::TypeWriter, points);
    // Also asks font matching for a face whose characters all share one width, so a fallback
    // picked by the hint still lines text up in columns.
    font.setFixedPitch(true);
    return font;
}

QFont arialFont(double points)
{
    return withFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")},
                        QFont::SansSerif, points);
}

}  // namespace corvane::ui
