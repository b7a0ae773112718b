#pragma once

#include <QWidget>

class QLabel;

namespace corvane::ui {

// Info: who made the decoder, its version, a picture and the disclaimer. Fixed texts only.
class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    static QString versionText();
    QString shownVersion() const;

private:
    QLabel* Label2_ = nullptr;
    QLabel* Label11_ = nullptr;
};

}  // namespace corvane::ui
