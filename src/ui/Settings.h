#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::ui {

// What conf.ini can change. Nothing here is ever written back.
struct ImageSettings {
    // Folder prefix of the screenshot files, used exactly as written: no separator is added.
    QString imagePath;
    bool screenshotButton = true;
};

// Reads the text of conf.ini over the defaults. Keys are matched case-blind; the value of
// IMAGE_PATH keeps its case, since on this platform /Shots and /SHOTS are two folders.
// Pure and total: any bytes give a result.
ImageSettings parseConf(const QByteArray& content, ImageSettings defaults = {});

}  // namespace corvane::ui
