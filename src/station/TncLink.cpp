#include "TncLink.h"

#include <poll.h>

#include <QSerialPort>
#include <QTcpSocket>
#include <cmath>

namespace corvane {

namespace {

// What the link reads at once and what Qt may hold unread: when the program falls behind,
// the TNC is slowed down by TCP or the serial line instead of the program's memory growing.
constexpr qint64 kChunk = qint64{64} << 10;
constexpr qint64 kReadBuffer = qint64{1} << 20;

QString seconds(std::chrono::milliseconds d)
{
    const double s = static_cast<double>(d.count()) / 1000.0;
    if (d.count() % 1000 == 0) return QString::number(d.count() / 1000);
    return QString::number(s, 'g', 3);
}

bool hungUpLine(int fd)
{
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

}  // namespace

TncLink::TncLink(QObject* parent) : QObject(parent), backoff_(policy_.first, policy_.longest)
{
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &TncLink::attempt);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { down(QStringLiteral("no answer within %1 s").arg(seconds(policy_.connectTimeout)), false); });
}

TncLink::~TncLink()
{
    ++generation_;
    if (device_) {
        device_->disconnect(this);
        delete device_.data();
    }
}

void TncLink::setRetryPolicy(const RetryPolicy& policy)
{
    policy_ = policy;
    backoff_ = RetryBackoff(policy.first, policy.longest);
}

void TncLink::start(const TncEndpoint& endpoint)
{
    stop();
    endpoint_ = endpoint;
    backoff_.reset();
    attempt();
}

void TncLink::stop()
{
    ++generation_;
    retryTimer_.stop();
    connectTimer_.stop();
    dropDevice();
    if (state_ != State::Idle)
        setState(State::Idle, QStringLiteral("stopped receiving from %1").arg(endpoint_.describe()));
}

bool TncLink::send(const QByteArray& bytes)
{
    if (state_ != State::Connected || !device_) return false;
    return device_->write(bytes) == bytes.size();
}

void TncLink::setState(State state, const QString& text)
{
    state_ = state;
    status_ = text;
    emit stateChanged(state, text);
}

void TncLink::attempt()
{
    const quint64 generation = ++generation_;
    dropDevice();
    setState(State::Connecting, QStringLiteral("connecting to %1").arg(endpoint_.describe()));
    if (generation != generation_) return;  // stopped from a slot

    if (endpoint_.kind == TncEndpoint::Kind::Serial) {
        // Opened from the event loop, so that a failure reaches the caller as lost(), as a
        // refused TCP connection does, and never from inside start().
        QTimer::singleShot(0, this, [this, generation] { openSerial(generation); });
        return;
    }
    auto* socket = new QTcpSocket(this);
    socket->setReadBufferSize(kReadBuffer);
    device_ = socket;
    connect(socket, &QTcpSocket::connected, this, &TncLink::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &TncLink::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        drain();
        down(socket->errorString(), e == QAbstractSocket::RemoteHostClosedError);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        drain();
        down(QStringLiteral("The remote host closed the connection"), true);
    });
    connectTimer_.start(policy_.connectTimeout);
    socket->connectToHost(endpoint_.host, endpoint_.port);
}

void TncLink::openSerial(quint64 generation)
{
    if (generation != generation_) return;
    auto* port = new QSerialPort(this);
    port->setPortName(endpoint_.device);
    port->setReadBufferSize(kReadBuffer);
    device_ = port;
    const bool ok = port->open(QIODevice::ReadWrite) && port->setBaudRate(endpoint_.baud) &&
                    port->setDataBits(QSerialPort::Data8) && port->setParity(QSerialPort::NoParity) &&
                    port->setStopBits(QSerialPort::OneStop) && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        down(port->errorString(), false);
        return;
    }
    connect(port, &QSerialPort::readyRead, this, &TncLink::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        // Timeouts belong to the blocking calls, which the link never makes.
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
        // The other end going away (a pseudo-terminal's TNC quitting, a USB adapter pulled)
        // hangs the line up: the end of the stream, as a TCP TNC closing its connection is.
        // Qt says it with whatever the next call failed with ("Inappropriate ioctl for
        // device"); the line itself says it plainly.
        const bool hungUp = hungUpLine(port->handle());
        drain();
        if (hungUp)
            down(QStringLiteral("the serial device closed (hang-up)"), true);
        else
            down(port->errorString(), false);
    });
    onConnected();
}

void TncLink::onConnected()
{
    connectTimer_.stop();
    connectedFor_.start();
    if (auto* socket = qobject_cast<QTcpSocket*>(device_.data())) {
        // A TNC may be silent for hours between passes; keep-alive finds a peer that vanished.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    }
    setState(State::Connected, QStringLiteral("connected to %1").arg(endpoint_.describe()));
}

void TncLink::onReadyRead()
{
    // One chunk per turn of the event loop: a TNC that floods the link, or a full read buffer
    // after the program fell behind, must not keep a window from painting, or its user from
    // clicking, while a megabyte of frames is decoded. The rest is read on the next turn.
    const quint64 generation = generation_;
    if (!readChunk() || generation != generation_ || !device_ || device_->bytesAvailable() <= 0 || moreQueued_) return;
    moreQueued_ = true;
    QTimer::singleShot(0, this, [this, generation] {
        moreQueued_ = false;
        if (generation == generation_) onReadyRead();
    });
}

bool TncLink::readChunk()
{
    QIODevice* device = device_;
    if (!device || device->bytesAvailable() <= 0) return false;
    const QByteArray chunk = device->read(std::min(device->bytesAvailable(), kChunk));
    if (chunk.isEmpty()) return false;
    emit bytesReceived(chunk);
    return true;
}

void TncLink::drain()
{
    // Bytes that came before the end of a connection are the TNC's last frames: handed on
    // before the end is, whatever the turns of the event loop left unread.
    const quint64 generation = generation_;
    while (generation == generation_ && readChunk()) {
    }
}

void TncLink::down(const QString& reason, bool closedByPeer)
{
    if (state_ != State::Connecting && state_ != State::Connected) return;  // already handled
    const bool wasConnected = state_ == State::Connected;
    const quint64 generation = ++generation_;
    connectTimer_.stop();
    dropDevice();
    if (wasConnected && connectedFor_.isValid() && connectedFor_.elapsed() >= policy_.stableAfter.count())
        backoff_.reset();
    QString text = wasConnected ? QStringLiteral("connection to %1 lost: %2").arg(endpoint_.describe(), reason)
                                : QStringLiteral("could not connect to %1: %2").arg(endpoint_.describe(), reason);
    if (reconnect_) {
        const auto delay = backoff_.next();
        text += QStringLiteral("; retrying in %1 s").arg(seconds(delay));
        state_ = State::Waiting;
        retryTimer_.start(delay);
    } else {
        state_ = State::Idle;
    }
    status_ = text;
    emit lost(reason, closedByPeer);
    if (generation != generation_) return;  // stopped or restarted by a slot
    emit stateChanged(state_, text);
}

void TncLink::dropDevice()
{
    if (!device_) return;
    QIODevice* device = device_;
    device_ = nullptr;
    // No signal of the old device may reach the link again; it goes once control is back in
    // the event loop, since this may run inside one of its own signals.
    device->disconnect(this);
    if (auto* socket = qobject_cast<QTcpSocket*>(device))
        socket->abort();
    else
        device->close();
    device->deleteLater();
}

}  // namespace corvane
