/*
 * Lets UI tests drive a MainWindow with no person present: ScriptedUser turns its queues into
 * Seams callbacks that makeWindow wires into a shown window. The other helpers build KISS
 * captures, either by running the generator program or by encoding hand-made frames with the
 * decoder's own encoder, then run the decoder program and read files back. Failures of those
 * programs or of a file write end the test process through qFatal.
 */
#include "UiTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstring>

#include "intake/KissEncoder.h"

namespace corvane::ui::testing {

Seams ScriptedUser::seams()
{
    Seams s;
    // The lambdas capture this, so the ScriptedUser must outlive any window using these seams. The
    // count and whileAsking come before the queue check, so a dialog answered by the empty-queue
    // cancel still counts.
    s.chooseCaptureFiles = [this](QWidget*) {
        ++dialogsShown;
        if (whileAsking) whileAsking();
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
        // Title and suggestion are kept even then; the empty path stands for a cancelled save.
        if (savePaths.empty()) return QString();
        const QString next = savePaths.front();
        savePaths.pop_front();
        return next;
    };
    s.confirm = [this](QWidget*, const QString& title, const QString&, const QString&) {
        questions << title;
        if (whileAsking) whileAsking();
        if (confirmations.empty()) return false;
        const bool yes = confirmations.front();
        confirmations.pop_front();
        return yes;
    };
    return s;
}

std::unique_ptr<MainWindow> makeWindow(ScriptedUser& user, const QString& programDir, const std::string& locale)
{
    MainWindow::Options options;
    options.programDir = programDir;
    options.seams = user.seams();
    options.locale = locale;
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    // A window that never gets exposed only warns, and the test goes on with it.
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

Frame dataFrame(std::uint8_t application, std::uint8_t message, const std::vector<std::uint8_t>& fields)
{
    // Index 0 is the type byte 0. Indices 1 to 16 hold 0x82 (p = 2) to 0x91 (p = 17), none of
    // which needs KISS escaping. Index 19 stays 0, and the fields follow from index 20.
    Frame f(20, 0);
    for (int p = 2; p <= 17; ++p) f[static_cast<std::size_t>(p - 1)] = static_cast<std::uint8_t>(0x80 + p);
    f[17] = application;
    f[18] = message;
    f.insert(f.end(), fields.begin(), fields.end());
    return f;
}

Frame timestampFrame(const char* text)
{
    Frame f{9};
    for (const char* c = text; *c; ++c) f.push_back(static_cast<std::uint8_t>(*c));
    return f;
}

std::vector<std::uint8_t> singleBytes(float value)
{
    std::uint8_t b[4];
    // The float's bytes in the host's memory order.
    std::memcpy(b, &value, 4);
    return {b, b + 4};
}

QString writeCapture(const QString& path, const std::vector<Frame>& frames)
{
    std::vector<std::uint8_t> wire;
    for (const Frame& f : frames) corvane::appendKissFrame(wire, f);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(wire.data()), static_cast<qint64>(wire.size())) !=
            static_cast<qint64>(wire.size()))
        qFatal("cannot write %s", qPrintable(path));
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
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace corvane::ui::testing
