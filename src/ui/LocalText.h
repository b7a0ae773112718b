#pragma once

// The core speaks in bytes: captions and the captures' own texts one character a byte, paths
// as the file system names them. These are the window's ways between them and its strings.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ReportFile.h"

namespace corvane::ui {

inline QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString localPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
inline std::string localBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file made whole beforehand (a picture), written as the reports are: through a temporary
// file renamed into place, never over one of the captures (writeFileSafely).
inline WriteOutcome writeBytesSafely(const std::string& path, const QByteArray& bytes,
                                     const std::vector<std::string>& captures)
{
    return writeFileSafely(
        path,
        [&bytes](std::string& piece) {
            piece.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return false;  // the only piece
        },
        captures);
}

}  // namespace corvane::ui
