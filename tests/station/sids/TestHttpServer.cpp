#include "TestHttpServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvane::test {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Written here rather than taken from Qt, so that the forwarder's encoding is checked by a
// second reading of the rules, not by the same library.
QByteArray formDecode(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first == name.toLower()) return true;
    }
    return false;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first == name.toLower()) return h.second;
    }
    return {};
}

QList<QPair<QByteArray, QByteArray>> HttpRequest::form() const
{
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) {
            fields.append({formDecode(pair), {}});
        } else {
            fields.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
        }
    }
    return fields;
}

QByteArray HttpRequest::field(const QByteArray& name) const
{
    for (const auto& f : form()) {
        if (f.first == name) return f.second;
    }
    return {};
}

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer() { shutDown(); }

void TestHttpServer::setTls(const QSslCertificate& certificate, const QSslKey& key)
{
    tls_ = true;
    certificate_ = certificate;
    key_ = key;
}

bool TestHttpServer::listen(quint16 port)
{
    shutDown();
    if (tls_) {
        auto* ssl = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate_);
        config.setPrivateKey(key_);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        server_ = ssl;
    } else {
        server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    if (!server_->listen(QHostAddress::LocalHost, port)) return false;
    port_ = server_->serverPort();
    return true;
}

void TestHttpServer::shutDown()
{
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    for (const auto& s : sockets_) {
        if (s) {
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
    }
    sockets_.clear();
    buffers_.clear();
    hung_.clear();
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port_).arg(path);
}

void TestHttpServer::accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        ++connectionsAccepted;
        sockets_.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            hung_.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void TestHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    while (!hung_.value(socket)) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        HttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length") length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);

        const int index = int(requests.size());
        requests.push_back(request);
        statuses.push_back(0);
        emit requestReceived(index);
        if (!sockets_.contains(socket)) return;  // the test shut the server down meanwhile
        const HttpAnswer a = answer ? answer(requests.back(), index) : HttpAnswer::created();
        if (a.hang) {
            hung_[socket] = true;
            return;
        }
        QByteArray text = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        for (const auto& h : a.headers) text += h.first + ": " + h.second + "\r\n";
        text += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body;
        socket->write(text);
        socket->flush();
        statuses[index] = a.status;
        emit answered(index);
        if (!sockets_.contains(socket)) return;  // the test shut the server down meanwhile
    }
}

}  // namespace corvane::test
