#pragma once

#include <QList>
#include <QProcess>
#include <QString>

// What the proxy did to one connection that brought a request.
struct ConnectionFate
{
    int job = 0;
    QString phase;      // "opening" or "retrieval": the job's step when the request arrived
    int connection = 0; // its rank among the job's connections that brought a request
    QString transport;  // "plain" or "tls"
    QString operation;  // the SOAP operation, "PDF", or the path
    QString kind;       // "none", or the fault (fault_proxy.py lists them)
    int idleMs = 0;     // how long the connection waited for its request

    bool faulty() const { return kind != QLatin1String("none"); }
};

// The fault-injecting proxy (fault_proxy.py) in front of the substitute service, run by the
// harness: plain and TLS on 127.0.0.1, its fates drawn from the seed, stopped with the object.
class FaultProxy
{
public:
    struct Settings
    {
        quint16 backendPort = 0;
        quint64 seed = 1;
        double rate = 0.1;    // faults per connection that brings a request
        int idleMs = 100;     // a request this late came on a connection that sat idle
        int stallMs = 30'000; // longest a stalled connection is held
        QString logPath;      // where every fate is appended, as JSON lines
    };

    FaultProxy();
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    bool start(const Settings &settings);
    QString errorString() const { return error; }

    quint16 plainPort() const { return plain; }
    quint16 tlsPort() const { return tls; }
    QString authorityPath() const { return authority; } // to be trusted for the TLS port

    // The requests from now on belong to that job and phase.
    bool enter(int job, const QString &phase);
    // The job's fates, in the order the requests arrived; forgotten by the proxy once read.
    bool takeFates(int job, QList<ConnectionFate> &fates);

private:
    bool ask(const QByteArray &command, QByteArray &answer);
    bool readLine(QByteArray &line, int timeoutMs);

    QProcess python;
    quint16 plain = 0;
    quint16 tls = 0;
    QString authority;
    QString error;
};
