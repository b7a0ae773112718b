#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace corvane::ui {

// The places where the window waits for the user outside its own controls. Tests put
// their own answers here; the program uses the platform's dialogs.
struct FileChoice {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;  // absolute, when chosen
    // The same paths as the file system names them, when the dialog knows them: a name that
    // is not valid UTF-8 has no QString that leads back to it. Empty: encode the paths.
    QList<QByteArray> localPaths{};
};

enum class MessageIcon { None, Information, Critical };

struct Seams {
    std::function<FileChoice(QWidget* parent)> chooseCaptureFiles;
    std::function<void(QWidget* parent, MessageIcon icon, const QString& title, const QString& text)> message;
    // A name to save under, or empty when the user cancels. filter: the filter to preselect
    // on the way in, the one the user chose on the way out.
    std::function<QString(QWidget* parent, const QString& title, const QString& suggested, const QStringList& filters,
                          QString& filter)>
        chooseSavePath;
    // A question whose answer ends something that cannot be had again (a live run): true
    // when the user takes the action named acceptText, false when he keeps things as they are.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, const QString& acceptText)> confirm;

    static Seams platform();
};

// The save dialog for a CSV file, through seams.chooseSavePath: empty when the user cancels;
// a name chosen without an ending gets ".csv".
QString chooseCsvPath(const Seams& seams, QWidget* parent, const QString& title, const QString& suggested);

// The file dialog's filters, the capture files first.
inline const QStringList kCaptureFilters = {QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                                            QStringLiteral("All Files (*.*)")};

}  // namespace corvane::ui
