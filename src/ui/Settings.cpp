#include "Settings.h"

#include <QFile>

namespace corvane::ui {

namespace {

// Only blanks, as the settings file was always trimmed; a tab belongs to the text.
QByteArray trimBlanks(QByteArray text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return text.mid(begin, end - begin);
}

// ASCII only: the keys and YES are ASCII, and a locale must not decide what matches.
QByteArray upper(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

ImageSettings parseConf(const QByteArray& content, ImageSettings settings)
{
    qsizetype pos = 0;
    const qsizetype size = content.size();
    // Editors elsewhere start a UTF-8 file with a byte-order mark; it belongs to no line.
    if (content.startsWith("\xEF\xBB\xBF")) pos = 3;
    while (pos < size) {
        // Lines end in CR LF, CR or LF: files written here and files carried over alike.
        qsizetype end = pos;
        while (end < size && content[end] != '\r' && content[end] != '\n') ++end;
        const QByteArray line = content.mid(pos, end - pos);
        pos = end;
        if (pos < size && content[pos] == '\r') ++pos;
        if (pos < size && content[pos] == '\n') ++pos;

        if (line.isEmpty() || line.front() == '#') continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = upper(trimBlanks(line.left(eq)));
        const QByteArray value = trimBlanks(line.mid(eq + 1));
        if (key == "IMAGE_PATH")
            settings.imagePath = QFile::decodeName(value);
        else if (key == "SCREENSHOT")
            settings.screenshotButton = upper(value) == "YES";
    }
    return settings;
}

}  // namespace corvane::ui
