#include "ScreenshotNames.h"

#include <QDir>
#include <QFileInfo>

namespace corvane::ui {

namespace {

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
    // Through a link or a folder given twice: only the file system knows.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

ScreenshotNames screenshotNames(const QString& imagePath, const QString& currentFile)
{
    if (currentFile.isEmpty()) return {};
    const QString captureName = currentFile.mid(currentFile.lastIndexOf(QLatin1Char('/')) + 1);
    QString name = captureName;
    name.replace(QLatin1String("kss"), QLatin1String("bmp"));
    if (sameFile(imagePath + name, currentFile)) name += QLatin1String(".bmp");
    QString png = name;
    png.replace(QLatin1String("bmp"), QLatin1String("png"));
    return {imagePath + name, imagePath + png};
}

QStringList converterArguments(const QString& bmpPath)
{
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            bmpPath};
}

}  // namespace corvane::ui
