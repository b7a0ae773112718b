#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane::ui {

struct ScreenshotNames {
    QString bmp;
    QString png;  // what the converter is expected to make of the BMP
};

// The screenshot of a capture: ImagePath, exactly as configured, followed by the capture's
// own file name with every lower-case "kss" turned into "bmp". The folder of the capture
// and ImagePath are never rewritten, so a folder named "kss-passes" stays what it is. When
// that name would be the capture itself, ".bmp" is appended: a screenshot never overwrites
// a capture. The PNG name follows the same rule with "png". Empty names without a capture.
ScreenshotNames screenshotNames(const QString& imagePath, const QString& currentFile);

// The same on the names as the file system holds them: the bytes of a capture's name that is
// not valid UTF-8 have no QString that leads back to them.
struct ScreenshotFiles {
    QByteArray bmp;
    QByteArray png;
};
ScreenshotFiles screenshotFiles(const QByteArray& imagePath, const QByteArray& currentFile);

// The converter is started directly, the BMP path as one argument: blanks and shell
// characters in it reach the converter whole and cannot start anything else.
inline const QString kConverterProgram = QStringLiteral("nconvert");
QStringList converterArguments(const QString& bmpPath);

}  // namespace corvane::ui
