#include "UiTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace corvane::ui::testing {

Seams ScriptedUser::seams()
{
    Seams s;
    s.chooseCaptureFiles = [this](QWidget*) {
        ++dialogsShown;
        if (answers.empty()) return FileChoice{FileChoice::Outcome::Cancelled, {}};
        FileChoice next = answers.front();
        answers.pop_front();
        return next;
    };
    s.message = [this](QWidget*, MessageIcon icon, const QString& title, const QString& text) {
        messages.push_back({icon, title, text});
    };
    s.chooseSavePath = [this](QWidget*, const QString& title, const QString& suggested, const QStringList&, QString&) {
        saveTitles << title;
        saveSuggestions << suggested;
        if (savePaths.empty()) return QString();
        const QString next = savePaths.front();
        savePaths.pop_front();
        return next;
    };
    return s;
}

std::unique_ptr<MainWindow> makeWindow(ScriptedUser& user, const QString& programDir)
{
    MainWindow::Options options;
    options.programDir = programDir;
    options.seams = user.seams();
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    return window;
}

QString generateCapture(const QString& path, const QStringList& arguments)
{
    QProcess gen;
    gen.start(QStringLiteral(CORVANE_GEN), QStringList(arguments) << path);
    if (!gen.waitForFinished(60000) || gen.exitCode() != 0)
        qFatal("corvane-gen failed for %s: %s", qPrintable(path), gen.readAllStandardError().constData());
    return path;
}

QByteArray runDecoder(const QStringList& arguments)
{
    QProcess decode;
    decode.start(QStringLiteral(CORVANE_DECODE), arguments);
    if (!decode.waitForFinished(120000) || decode.exitCode() != 0)
        qFatal("corvane-decode failed: %s", decode.readAllStandardError().constData());
    return decode.readAllStandardOutput();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace corvane::ui::testing
