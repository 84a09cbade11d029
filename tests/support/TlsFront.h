#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// A TLS front for tests: a throw-away certificate authority and a server certificate for
// 127.0.0.1, made by openssl at start, and stunnel on 127.0.0.1:<free port> forwarding to a
// plain HTTP backend on 127.0.0.1. The process does not trust the authority until
// trustCertificateAuthority() is called with caCertificatePath().
class TlsFront
{
public:
    TlsFront();
    ~TlsFront();
    TlsFront(const TlsFront &) = delete;
    TlsFront &operator=(const TlsFront &) = delete;

    bool start(quint16 backendPort);
    void stop();
    QString errorString() const { return error; }

    quint16 port() const { return listenPort; }
    QUrl origin() const; // https://127.0.0.1:<port>
    QString caCertificatePath() const;

private:
    bool makeCertificates();
    bool run(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> dir;
    QProcess stunnel;
    quint16 listenPort = 0;
    QString error;
};

// Adds the PEM certificate authority to the trust store Qt uses by default in this process
// (QSslConfiguration::setDefaultConfiguration), beside the system's authorities.
bool trustCertificateAuthority(const QString &caPemPath);
