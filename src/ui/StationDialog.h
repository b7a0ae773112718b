#pragma once

// "Station...": who receives, where, for which satellite, and the SiDS server frames are
// forwarded to. Each field says what is wrong with it beneath it while it is typed; the
// fields that forwarding cannot do without are asked for once forwarding is switched on.
// OK is offered only when what is typed can be kept, and keeps it in the station settings
// that corvane-decode reads too.

#include <QDialog>
#include <array>

#include "StationSettings.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

class StationDialog : public QDialog {
    Q_OBJECT
public:
    // The server a station is most likely to forward to; shown in the empty URL field.
    static constexpr const char* kExampleServer = "https://db.satnogs.org/api/telemetry/";

    explicit StationDialog(const StationSettings& current, QWidget* parent = nullptr);

    // The settings as typed, every readable field in it.
    StationSettings settings() const { return settings_; }

    QLineEdit* field(StationField f) const { return edits_[index(f)]; }
    QLabel* problem(StationField f) const { return problems_[index(f)]; }
    QCheckBox* forwarding() const { return forwarding_; }
    QPushButton* okButton() const;
    QLabel* saveError() const { return saveError_; }

    // Keeps the settings and closes; when they cannot be written it says so and stays open.
    void accept() override;

signals:
    void saved(const corvane::StationSettings& settings);

private:
    static constexpr std::size_t kFields = 5;
    static std::size_t index(StationField f) { return static_cast<std::size_t>(f); }
    void check();

    StationSettings settings_;
    std::array<QLineEdit*, kFields> edits_{};
    std::array<QLabel*, kFields> problems_{};
    QCheckBox* forwarding_ = nullptr;
    QLabel* saveError_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace corvane::ui
