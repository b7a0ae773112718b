#pragma once

#include <QAbstractItemModel>
#include <QDir>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "MainWindow.h"
#include "store/Catalogue.h"

namespace corvane::ui::testing {

// Stands in for the file dialog and the message boxes: answers come from a queue, and
// every message is kept for the test to read.
struct ScriptedUser {
    struct Message {
        MessageIcon icon;
        QString title;
        QString text;
    };
    std::deque<FileChoice> answers;
    QList<Message> messages;
    int dialogsShown = 0;
    // Save dialogs: the names answered, in order (none left, or an empty one: cancelled),
    // and the title and suggested name of each dialog shown.
    std::deque<QString> savePaths;
    QStringList saveTitles, saveSuggestions;
    // Questions (whether to end a live run): the answers in order (none left: the user keeps
    // things as they are), and the title of each question asked.
    std::deque<bool> confirmations;
    QStringList questions;
    // Runs while any dialog or question is open, for a test to look at the window then.
    std::function<void()> whileAsking;

    void choose(const QStringList& paths) { answers.push_back({FileChoice::Outcome::Chosen, paths}); }
    void cancel() { answers.push_back({FileChoice::Outcome::Cancelled, {}}); }
    Seams seams();
};

// Shown and exposed; `locale` names the value texts' locale (empty: the user's own).
std::unique_ptr<MainWindow> makeWindow(ScriptedUser& user, const QString& programDir, const std::string& locale = {});

// A capture written by corvane-gen; the extra arguments go to the generator as they are.
QString generateCapture(const QString& path, const QStringList& arguments);

// Captures of a few chosen frames, for values that a generated pass would hold only by chance.
using Frame = std::vector<std::uint8_t>;
// A data frame: type byte 0, a 16-byte link header, the IDs at 18 and 19, a spare byte, then
// the fields from position 21.
Frame dataFrame(std::uint8_t application, std::uint8_t message, const std::vector<std::uint8_t>& fields);
Frame timestampFrame(const char* text);
// Little-endian bytes of a single, as the ADCS sends its rates.
std::vector<std::uint8_t> singleBytes(float value);
QString writeCapture(const QString& path, const std::vector<Frame>& frames);
// Runs corvane-decode and returns what it printed; fails the test when it fails.
QByteArray runDecoder(const QStringList& arguments);
QByteArray readAll(const QString& path);

// The rows of a line view (Statistics, the hex box), as the user reads them.
inline QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) rows << model->index(r, 0).data().toString();
    return rows;
}

// Every value box's text, in the catalogue's order.
inline QStringList valueBoxes(const MainWindow& w)
{
    QStringList texts;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) texts << w.Text1(c.channel)->text();
    return texts;
}

}  // namespace corvane::ui::testing
