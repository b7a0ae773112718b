/*
 * Asks where live frames come from, either a network TNC as host:port or a serial device with a
 * speed, and which capture file to record into, and remembers the answers in the user's settings.
 * ask() opens the settings, runs the dialog modally and returns a request only when the dialog was
 * accepted. accept() runs check(), then makes the capture's folder; any failure is shown inside
 * the dialog, which stays open. On success the answers are written back and synced. The
 * constructor fills every field from the settings, or from defaults, and updateChoice() enables
 * only the fields of the chosen kind.
 */
#include "ReceiveDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

#include "SerialPorts.h"

namespace corvane::ui {

namespace {

// Keys the constructor reads and accept() writes. The folder key holds the folder of the last
// accepted capture, not the file itself.
const QString kFolderKey = QStringLiteral("receive/captureFolder");
const QString kKindKey = QStringLiteral("receive/kind");
const QString kHostPortKey = QStringLiteral("receive/hostPort");
const QString kDeviceKey = QStringLiteral("receive/device");
const QString kSpeedKey = QStringLiteral("receive/speed");
const QString kDefaultHostPort = QStringLiteral("localhost:8001");  // Dire Wolf's KISS port
// The speeds offered. A stored speed that is not in this list falls back to
// TncEndpoint::kDefaultBaud in the constructor.
constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Where the dialog keeps the user's answers between runs of the program.
std::unique_ptr<QSettings> userSettings()
{
    // The same native user-scope store, under the same names, that the trend window is given, so
    // both share one set of settings.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("corvane"),
                                       QStringLiteral("corvane-decoder"));
}

}  // namespace

QString ReceiveDialog::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Corvane captures"));
}

QString ReceiveDialog::defaultCapture(QSettings& settings, QDate today)
{
    const QString folder = settings.value(kFolderKey, defaultFolder()).toString();
    // The day is written in ISO form, year-month-day. Each day gets one capture name, and a second
    // run on the same day records into the same file, which is appended to.
    return QDir(folder).filePath(QStringLiteral("corvane-%1.kss").arg(today.toString(Qt::ISODate)));
}

// Opens a settings store of its own, which is destroyed when the call returns.
QString ReceiveDialog::defaultCapture(QDate today) { return defaultCapture(*userSettings(), today); }

ReceiveDialog::ReceiveDialog(QSettings& settings, QDate today, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("ReceiveDialog"));
    setWindowTitle(QStringLiteral("Receive from TNC"));

    network_ = new QRadioButton(QStringLiteral("&Network TNC (KISS over TCP), host:port"), this);
    network_->setObjectName(QStringLiteral("NetworkChoice"));
    hostPort_ = new QLineEdit(settings.value(kHostPortKey, kDefaultHostPort).toString(), this);
    hostPort_->setObjectName(QStringLiteral("HostPort"));

    serial_ = new QRadioButton(QStringLiteral("&Serial TNC, device and speed"), this);
    serial_->setObjectName(QStringLiteral("SerialChoice"));
    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("Device"));
    device_->setEditable(true);
    device_->addItems(serialPortNames());
    // The saved device, else the first port listed, else empty. The box is editable, so a device
    // that is not listed can be typed.
    device_->setCurrentText(
        settings.value(kDeviceKey, device_->count() > 0 ? device_->itemText(0) : QString()).toString());
    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("Speed"));
    for (int baud : kSpeeds) speed_->addItem(QString::number(baud), baud);
    // findData gives -1 when the stored speed is not among the items, and that case picks the
    // default speed.
    const int speed = speed_->findData(settings.value(kSpeedKey, TncEndpoint::kDefaultBaud).toInt());
    speed_->setCurrentIndex(speed >= 0 ? speed : speed_->findData(TncEndpoint::kDefaultBaud));

    capture_ = new QLineEdit(defaultCapture(settings, today), this);
    capture_->setObjectName(QStringLiteral("Capture"));
    // Wide enough for about fifty 'x' characters, so a long path stays readable.
    capture_->setMinimumWidth(capture_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    browse_->setObjectName(QStringLiteral("Browse"));
    connect(browse_, &QPushButton::clicked, this, &ReceiveDialog::chooseCapture);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Problem"));
    problem_->setWordWrap(true);
    // Plain text, so a path inside a message is never read as markup.
    problem_->setTextFormat(Qt::PlainText);
    QPalette red = problem_->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    problem_->setPalette(red);
    problem_->hide();

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Receive"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &ReceiveDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ReceiveDialog::reject);

    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(device_, 1);
    serialRow->addWidget(speed_);
    auto* captureRow = new QHBoxLayout;
    captureRow->addWidget(capture_, 1);
    captureRow->addWidget(browse_);
    auto* captureLabel = new QLabel(QStringLiteral("Record &into (appended to when it exists):"), this);
    captureLabel->setBuddy(capture_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(network_);
    layout->addWidget(hostPort_);
    layout->addWidget(serial_);
    layout->addLayout(serialRow);
    layout->addSpacing(8);
    layout->addWidget(captureLabel);
    layout->addLayout(captureRow);
    layout->addWidget(problem_);
    layout->addWidget(buttons_);

    // Any stored kind other than "serial", including none at all, selects the network choice.
    const bool serialChosen = settings.value(kKindKey).toString() == QLatin1String("serial");
    (serialChosen ? serial_ : network_)->setChecked(true);
    // Only one signal is connected. The two buttons are exclusive siblings, so checking either one
    // toggles network_ and runs updateChoice().
    connect(network_, &QRadioButton::toggled, this, &ReceiveDialog::updateChoice);
    // Sets the enabled fields for the initial choice, since setChecked ran before the connection
    // existed.
    updateChoice();
}

QPushButton* ReceiveDialog::receiveButton() const { return buttons_->button(QDialogButtonBox::Ok); }

void ReceiveDialog::updateChoice()
{
    const bool network = network_->isChecked();
    hostPort_->setEnabled(network);
    device_->setEnabled(!network);
    speed_->setEnabled(!network);
    // A problem reported for the other kind no longer applies.
    problem_->hide();
}

void ReceiveDialog::showProblem(const QString& text)
{
    problem_->setText(text);
    problem_->show();
    // A window's layout does not ask a wrapped label how tall it is at the width it gets, and
    // would cut a message of two lines to one: the label is told, and the dialog grows to it.
    problem_->setMinimumHeight(0);
    // The layout is first settled with no minimum height so the label gets its real width. It is
    // then given the height the text needs at that width.
    layout()->activate();
    problem_->setMinimumHeight(problem_->heightForWidth(problem_->width()));
    layout()->activate();
}

void ReceiveDialog::chooseCapture()
{
    // Appending is what happens to an existing capture: no question about replacing it.
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Record into"), capture_->text(),
                                                        QStringLiteral("Log Files (*.kss);;All Files (*)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) capture_->setText(QDir::toNativeSeparators(chosen));
}

std::optional<ReceiveRequest> ReceiveDialog::check(QString* problem) const
{
    ReceiveRequest request;
    // A serial choice is written as device:speed, such as "/dev/ttyUSB0:9600", and parsed the same
    // way as host:port.
    const QString tnc = network_->isChecked()
                            ? hostPort_->text()
                            : QStringLiteral("%1:%2").arg(device_->currentText().trimmed(), speed_->currentText());
    // Checked before parsing, so a device name without a path gets this clearer message.
    if (!network_->isChecked() && !device_->currentText().trimmed().startsWith(u'/')) {
        *problem = QStringLiteral("A serial TNC is a device path such as /dev/ttyUSB0.");
        return std::nullopt;
    }
    // The problem pointer is passed on, so the parser supplies the message when it fails.
    const std::optional<TncEndpoint> endpoint = parseTncEndpoint(tnc, problem);
    if (!endpoint) return std::nullopt;
    request.endpoint = *endpoint;

    const QString path = capture_->text().trimmed();
    if (path.isEmpty()) {
        *problem = QStringLiteral("Name the capture to record into.");
        return std::nullopt;
    }
    // A relative name is resolved against the current directory, so "pass.kss" becomes a file in
    // that directory.
    const QFileInfo info(QDir::current().absoluteFilePath(path));
    if (info.isDir()) {
        *problem = QStringLiteral("%1 is a folder; name a capture file in it.").arg(info.filePath());
        return std::nullopt;
    }
    request.capture = info.absoluteFilePath();
    return request;
}

void ReceiveDialog::accept()
{
    QString why;
    std::optional<ReceiveRequest> request = check(&why);
    // Empty when there is no request; it is read only when a request exists.
    const QFileInfo capture(request ? request->capture : QString());
    // mkpath makes any missing parent folders and also succeeds when the folder already exists.
    if (request && !QDir().mkpath(capture.absolutePath())) {
        why = QStringLiteral("The folder %1 cannot be made.").arg(capture.absolutePath());
        request.reset();
    }
    // The dialog stays open with every field as typed, and the reason is shown under them.
    if (!request) {
        showProblem(why);
        return;
    }
    // Only the folder is saved. The next defaultCapture() joins it with that day's name.
    settings_.setValue(kFolderKey, capture.absolutePath());
    settings_.setValue(kKindKey, network_->isChecked() ? QStringLiteral("network") : QStringLiteral("serial"));
    // Only the chosen kind's fields are saved; the other kind keeps the values stored earlier.
    if (network_->isChecked()) {
        settings_.setValue(kHostPortKey, hostPort_->text().trimmed());
    } else {
        settings_.setValue(kDeviceKey, device_->currentText().trimmed());
        settings_.setValue(kSpeedKey, speed_->currentData().toInt());
    }
    // Synced before the dialog closes, so the answers are written even if the program ends during
    // the run.
    settings_.sync();
    request_ = std::move(request);
    QDialog::accept();
}

std::optional<ReceiveRequest> ReceiveDialog::ask(QWidget* parent)
{
    const std::unique_ptr<QSettings> settings = userSettings();
    // The date is taken in UTC, which also names the default capture.
    ReceiveDialog dialog(*settings, QDateTime::currentDateTimeUtc().date(), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The request that accept() stored just before closing.
    return dialog.request();
}

}  // namespace corvane::ui
