/*
 * Derives the BMP and PNG screenshot names from a capture on the raw file-name bytes, using the
 * file system to make sure the BMP never lands on the capture itself, and builds the converter's
 * argument list.
 */
#include "ScreenshotNames.h"

#include <QFile>
#include <filesystem>

namespace corvane::ui {

namespace {

bool sameFile(const QByteArray& a, const QByteArray& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path pa = fs::absolute(a.toStdString(), ec).lexically_normal();
    const fs::path pb = fs::absolute(b.toStdString(), ec).lexically_normal();
    if (pa == pb) return true;
    // Through a link or a folder given twice: only the file system knows.
    return fs::equivalent(pa, pb, ec);
}

}  // namespace

ScreenshotFiles screenshotFiles(const QByteArray& imagePath, const QByteArray& currentFile)
{
    if (currentFile.isEmpty()) return {};
    // Example: "/data/a-kss.kss" gives "a-bmp.bmp"; only the name after the last slash changes.
    QByteArray name = currentFile.mid(currentFile.lastIndexOf('/') + 1);
    name.replace("kss", "bmp");
    // Example: capture "/shots/pass.dat" with ImagePath "/shots/" keeps "pass.dat", which is the
    // capture, so it becomes "pass.dat.bmp" and the PNG "pass.dat.png".
    if (sameFile(imagePath + name, currentFile)) name += ".bmp";
    QByteArray png = name;
    png.replace("bmp", "png");
    return {imagePath + name, imagePath + png};
}

ScreenshotNames screenshotNames(const QString& imagePath, const QString& currentFile)
{
    // Worked on bytes, then decoded back for display.
    const ScreenshotFiles files = screenshotFiles(QFile::encodeName(imagePath), QFile::encodeName(currentFile));
    if (files.bmp.isEmpty()) return {};
    return {QFile::decodeName(files.bmp), QFile::decodeName(files.png)};
}

QStringList converterArguments(const QString& bmpPath)
{
    // The BMP path comes last as its own entry, after the flags.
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
