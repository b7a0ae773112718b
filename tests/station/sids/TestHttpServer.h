#pragma once

// A small HTTP/1.1 server inside the test process: it parses each request (request line,
// headers, a Content-Length body), records it, and answers as the test says: any status,
// extra headers and body, or not at all. Keep-alive connections carry several requests.
// With setTls() it speaks HTTPS through QSslServer.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <functional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, as received otherwise
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
    // The body read as application/x-www-form-urlencoded: names and values decoded, in order.
    QList<QPair<QByteArray, QByteArray>> form() const;
    QByteArray field(const QByteArray& name) const;
};

struct HttpAnswer {
    int status = 201;
    QByteArray reason = "Created";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hang = false;  // say nothing, keep the connection open

    static HttpAnswer created() { return {}; }
    static HttpAnswer of(int status, QByteArray reason, QByteArray body = {})
    {
        HttpAnswer a;
        a.status = status;
        a.reason = std::move(reason);
        a.body = std::move(body);
        return a;
    }
    static HttpAnswer hanging()
    {
        HttpAnswer a;
        a.hang = true;
        return a;
    }
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // HTTPS with this certificate and key; before listen().
    void setTls(const QSslCertificate& certificate, const QSslKey& key);
    // Port 0: any free port. False when the port cannot be had.
    bool listen(quint16 port = 0);
    // Stops listening and drops every connection: the server is down.
    void shutDown();
    quint16 port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/api/telemetry/")) const;

    // Decides each answer; index counts requests from 0. Default: 201 Created.
    std::function<HttpAnswer(const HttpRequest&, int index)> answer;

    std::vector<HttpRequest> requests;
    std::vector<int> statuses;  // what each request got; 0 while it hangs
    int connectionsAccepted = 0;

signals:
    void requestReceived(int index);
    // Written to the socket; the client has not read it yet.
    void answered(int index);

private:
    void accept();
    void readFrom(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    bool tls_ = false;
    QSslCertificate certificate_;
    QSslKey key_;
    QList<QPointer<QTcpSocket>> sockets_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QMap<QTcpSocket*, bool> hung_;
};

}  // namespace corvane::test
