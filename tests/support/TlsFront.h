#pragma once

#include "../common/TrustedAuthority.h"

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
    // What the front shows a client. Every kind but Valid must be refused by a client that
    // trusts the authority.
    enum class Kind {
        Valid,
        Expired,          // signed by the authority, validity ended in 2002
        NotYetValid,      // signed by the authority, valid from 2045
        OtherHost,        // signed by the authority for another host name
        SelfSigned,       // signed by its own key, not by the authority
        OldProtocolsOnly, // valid certificate, but only TLS 1.0 and 1.1 offered
    };

    TlsFront();
    ~TlsFront();
    TlsFront(const TlsFront &) = delete;
    TlsFront &operator=(const TlsFront &) = delete;

    bool start(quint16 backendPort, Kind kind = Kind::Valid);
    void stop();
    QString errorString() const { return error; }

    quint16 port() const { return listenPort; }
    QUrl origin() const; // https://127.0.0.1:<port>
    QString caCertificatePath() const;

private:
    bool makeCertificates(Kind kind);
    bool signServerCertificate(Kind kind);
    bool writeChain();
    bool run(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> dir;
    QProcess stunnel;
    quint16 listenPort = 0;
    QString error;
};
