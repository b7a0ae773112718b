#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "MainWindow.h"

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

    void choose(const QStringList& paths) { answers.push_back({FileChoice::Outcome::Chosen, paths}); }
    void cancel() { answers.push_back({FileChoice::Outcome::Cancelled, {}}); }
    Seams seams();
};

std::unique_ptr<MainWindow> makeWindow(ScriptedUser& user, const QString& programDir);

// A capture written by corvane-gen; the extra arguments go to the generator as they are.
QString generateCapture(const QString& path, const QStringList& arguments);
// Runs corvane-decode and returns what it printed; fails the test when it fails.
QByteArray runDecoder(const QStringList& arguments);
QByteArray readAll(const QString& path);

}  // namespace corvane::ui::testing
