// tavrel_test_servers: the Linux side of the Windows tests (see LinuxSide.h). Listens on
// 127.0.0.1 and starts, for the Windows test that asks, the substitute service and TLS fronts
// with the same helpers the Linux tests use; stops them when asked or when it ends.
// Usage: tavrel_test_servers PORT_FILE   (writes the port it listens on to PORT_FILE)

#include "SubstituteService.h"
#include "TlsFront.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <map>
#include <memory>

namespace {

// One reply. The default, status 200 with an empty body, is what both stop actions return.
struct Answer
{
    int status = 200;
    QByteArray body;
};

// Keeps every service and front it started, keyed by port, until a stop request or the end of the
// program; erasing a TlsFront destroys it, which stops it.
class TestServers
{
public:
    Answer handle(const QString &action, const QUrlQuery &query)
    {
        // Read for every action. A missing or non-numeric port gives 0, which matches no entry, so
        // stopping an unknown port still answers 200.
        const quint16 port = query.queryItemValue(QStringLiteral("port")).toUShort();
        if (action == u"substitute/start") {
            auto service = std::make_unique<SubstituteService>();
            if (!service->start())
                return {500, service->errorString().toUtf8()};
            const quint16 started = service->port();
            services[started] = std::move(service);
            return {200, QByteArray::number(started)};
        }
        // A log request for an unknown port falls through to the 404 answer.
        if (action == u"substitute/log" && services.count(port))
            return {200, services[port]->serverLog()};
        if (action == u"substitute/stop") {
            services.erase(port);
            return {};
        }
        if (action == u"tls/start") {
            auto front = std::make_unique<TlsFront>();
            // kind travels as the enum's integer. A number no Kind names, such as 9, matches none
            // of the comparisons in TlsFront and is signed through the default branch, so it
            // behaves like Valid.
            const auto kind = TlsFront::Kind(query.queryItemValue(QStringLiteral("kind")).toInt());
            if (!front->start(query.queryItemValue(QStringLiteral("backend")).toUShort(), kind))
                return {500, front->errorString().toUtf8()};
            QFile ca(front->caCertificatePath());
            if (!ca.open(QIODevice::ReadOnly))
                return {500, "cannot read the authority's certificate"};
            const quint16 started = front->port();
            fronts[started] = std::move(front);
            // This body is what TlsFront::start parses on Windows: the port, a newline, then the
            // authority's PEM.
            return {200, QByteArray::number(started) + '\n' + ca.readAll()};
        }
        if (action == u"tls/stop") {
            fronts.erase(port);
            return {};
        }
        return {404, "unknown request " + action.toUtf8()};
    }

private:
    std::map<quint16, std::unique_ptr<SubstituteService>> services;
    std::map<quint16, std::unique_ptr<TlsFront>> fronts;
};

// One request per connection: "GET /<action>?<query> HTTP/1.1", then the answer and close.
void serve(QTcpSocket *socket, TestServers &servers)
{
    // Shared with the lambda so that partial reads accumulate across readyRead signals after
    // serve() has returned.
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &servers, received] {
        *received += socket->readAll();
        // Only the request line is used, so waiting for the blank line that ends the headers is
        // enough; any body is ignored.
        if (!received->contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
        // A malformed request line gives an empty target, whose empty action reaches the 404
        // answer.
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        // A path such as "/tls/start" loses its leading slash to become the action "tls/start".
        const Answer answer = servers.handle(target.path().mid(1), QUrlQuery(target));
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      " Test servers\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        // disconnectFromHost waits for the written answer to be sent before closing, and the
        // disconnected signal then deletes the socket.
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        qCritical("usage: tavrel_test_servers PORT_FILE");
        return 2;
    }
    TestServers servers;
    QTcpServer listener;
    // Port 0 lets the system choose; serverPort() reports the choice, which is written to the port
    // file.
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        qCritical("cannot listen: %s", qPrintable(listener.errorString()));
        return 1;
    }
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection())
            serve(socket, servers);
    });
    // QSaveFile writes to a temporary file and renames it on commit, so whoever reads PORT_FILE
    // never sees a partial number.
    QSaveFile portFile(QString::fromLocal8Bit(argv[1]));
    if (!portFile.open(QIODevice::WriteOnly) ||
        portFile.write(QByteArray::number(listener.serverPort())) < 0 || !portFile.commit()) {
        qCritical("cannot write %s", argv[1]);
        return 1;
    }
    // Serves until the process is ended; the services and fronts are destroyed with servers on
    // return.
    return QCoreApplication::exec();
}
