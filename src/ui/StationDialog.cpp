#include "StationDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

struct FieldText {
    StationField field;
    const char* label;
    const char* placeholder;
    const char* name;  // the object name, for tests and style sheets
};

// clang-format off
const FieldText kFieldTexts[] = {
    {StationField::Callsign,  "&Callsign:",   "DL1ABC",                          "callsign"},
    {StationField::Latitude,  "&Latitude:",   "49.73145 or 49.73145N",           "latitude"},
    {StationField::Longitude, "L&ongitude:",  "8.95564 or 8.95564E",             "longitude"},
    {StationField::NoradId,   "&NORAD ID:",   "the satellite's catalogue number", "noradId"},
    {StationField::ServerUrl, "&Server URL:", StationDialog::kExampleServer,     "serverUrl"},
};
// clang-format on

// reservedLines: the lines the label keeps room for, shown or not, so that nothing below it
// moves under the mouse while the user types and messages come and go (0: it takes room
// only when shown).
QLabel* problemLabel(QWidget* parent, int reservedLines)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    label->setPalette(pal);
    if (reservedLines > 0) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
        label->setFixedHeight(reservedLines * label->fontMetrics().lineSpacing() + 2);
    }
    label->hide();
    return label;
}

}  // namespace

StationDialog::StationDialog(const StationSettings& current, QWidget* parent) : QDialog(parent), settings_(current)
{
    setObjectName(QStringLiteral("StationDialog"));
    setWindowTitle(QStringLiteral("Station"));

    auto* intro = new QLabel(QStringLiteral("Received frames can be forwarded to a SiDS telemetry server, such as "
                                            "SatNOGS DB's. Only the callsign and the position below go with them."),
                             this);
    intro->setWordWrap(true);

    auto* form = new QFormLayout;
    for (const FieldText& t : kFieldTexts) {
        auto* edit = new QLineEdit(stationFieldText(current, t.field), this);
        edit->setObjectName(QLatin1String(t.name));
        edit->setPlaceholderText(QString::fromUtf8(t.placeholder));
        edit->setClearButtonEnabled(true);
        auto* label = new QLabel(QString::fromUtf8(t.label), this);
        label->setBuddy(edit);
        // Three lines hold the longest message a field has (the coordinates' example).
        auto* problem = problemLabel(this, 3);
        problem->setObjectName(QLatin1String(t.name) + QStringLiteral("Problem"));
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(edit);
        column->addWidget(problem);
        form->addRow(label, column);
        edits_[index(t.field)] = edit;
        problems_[index(t.field)] = problem;
        connect(edit, &QLineEdit::textChanged, this, &StationDialog::check);
    }
    field(StationField::ServerUrl)
        ->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1String(kExampleServer)) * 5 / 4);

    forwarding_ = new QCheckBox(QStringLiteral("&Forward received frames to the server"), this);
    forwarding_->setObjectName(QStringLiteral("forwarding"));
    forwarding_->setChecked(current.forwarding);
    connect(forwarding_, &QCheckBox::toggled, this, &StationDialog::check);

    saveError_ = problemLabel(this, 0);
    saveError_->setObjectName(QStringLiteral("saveError"));

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &StationDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &StationDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(forwarding_);
    layout->addWidget(saveError_);
    layout->addWidget(buttons_);
    // The dialog grows and shrinks with the messages it shows, rather than squeezing the fields.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    check();
}

QPushButton* StationDialog::okButton() const { return buttons_->button(QDialogButtonBox::Ok); }

void StationDialog::check()
{
    // Built afresh from the texts: a field whose text does not read stays unset, so that the
    // check of the whole sees it missing; its own message is the one shown.
    StationSettings typed;
    typed.forwarding = forwarding_->isChecked();
    std::array<QString, kFields> messages;
    for (const FieldText& t : kFieldTexts) {
        if (const auto p = setStationField(typed, t.field, edits_[index(t.field)]->text()))
            messages[index(t.field)] = p->message;
    }
    if (typed.forwarding) {
        for (const StationProblem& p : checkStation(typed))
            if (messages[index(p.field)].isEmpty()) messages[index(p.field)] = p.message;
    }
    bool sound = true;
    for (std::size_t i = 0; i < kFields; ++i) {
        problems_[i]->setText(messages[i]);
        problems_[i]->setVisible(!messages[i].isEmpty());
        sound = sound && messages[i].isEmpty();
    }
    settings_ = typed;
    okButton()->setEnabled(sound);
    saveError_->hide();
}

void StationDialog::accept()
{
    if (!okButton()->isEnabled()) return;
    QString error;
    if (!saveStationSettings(settings_, &error)) {
        saveError_->setText(error);
        saveError_->show();
        return;
    }
    emit saved(settings_);
    QDialog::accept();
}

}  // namespace corvane::ui
