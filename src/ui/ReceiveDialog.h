#pragma once

// "File > Receive from TNC...": where the frames come from (a KISS server on TCP, or a
// serial TNC and its speed) and the capture they are recorded into. What is wrong with an
// entry is said under the entries, and "Receive" does nothing until it is put right.
//
// The capture proposed is corvane-<UTC date>.kss in the captures folder: the folder of the
// last capture chosen here, or "Corvane captures" in the user's documents the first time.
// The folder and the TNC are remembered in the settings given.

#include <QDate>
#include <QDialog>
#include <QString>
#include <optional>

#include "LiveController.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;

namespace corvane::ui {

class ReceiveDialog : public QDialog {
    Q_OBJECT
public:
    // today: the UTC date the proposed name carries.
    ReceiveDialog(QSettings& settings, QDate today, QWidget* parent = nullptr);

    // The answer once accepted.
    const std::optional<ReceiveRequest>& request() const { return request_; }

    // The dialog with the settings in their standard place; nothing when cancelled.
    static std::optional<ReceiveRequest> ask(QWidget* parent);
    // The capture a run started without the dialog records into (corvane-decoder --kiss).
    static QString defaultCapture(QSettings& settings, QDate today);
    // The same with the settings in their standard place.
    static QString defaultCapture(QDate today);
    static QString defaultFolder();

    QRadioButton* networkChoice() const { return network_; }
    QLineEdit* hostPort() const { return hostPort_; }
    QRadioButton* serialChoice() const { return serial_; }
    QComboBox* device() const { return device_; }
    QComboBox* speed() const { return speed_; }
    QLineEdit* capture() const { return capture_; }
    QPushButton* browse() const { return browse_; }
    QPushButton* receiveButton() const;
    QLabel* problem() const { return problem_; }

    void accept() override;

private:
    std::optional<ReceiveRequest> check(QString* problem) const;
    void chooseCapture();
    void showProblem(const QString& text);
    void updateChoice();

    QSettings& settings_;
    QRadioButton* network_ = nullptr;
    QLineEdit* hostPort_ = nullptr;
    QRadioButton* serial_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLineEdit* capture_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLabel* problem_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::optional<ReceiveRequest> request_;
};

}  // namespace corvane::ui
