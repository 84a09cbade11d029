/*
 * Builds a throw-away TLS endpoint for tests. start() makes a temporary directory and has openssl
 * produce an authority and a server certificate of the requested kind. It joins the two into
 * chain.pem and runs stunnel, which accepts TLS on a free loopback port and forwards plain traffic
 * to the backend port. On Windows the same work is asked of the Linux side, which answers with the
 * port and the authority's PEM; that PEM is written to ca.pem locally. Every helper reports
 * failure by filling error and returning false, and stop() runs from start() and the destructor,
 * so listenPort is 0 whenever no front is listening.
 */
#include "TlsFront.h"

#include "ChildProcess.h"
#include "LinuxSide.h"
#include "LocalHttp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

TlsFront::TlsFront()
{
    // Merging stderr into stdout lets start() quote everything stunnel printed through a single
    // readAll() when it fails to listen.
    stunnel.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(stunnel);
}

TlsFront::~TlsFront()
{
    stop();
}

QUrl TlsFront::origin() const
{
    // Before start() or after stop() listenPort is 0, so the address then names port 0.
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(listenPort));
}

QString TlsFront::caCertificatePath() const
{
    // dir is null until the first start(); after that the path is returned whether or not ca.pem
    // has been written yet.
    return dir ? dir->filePath(QStringLiteral("ca.pem")) : QString();
}

// Relative names such as "ca.key" in arguments resolve inside dir, which must already exist;
// arguments must not be empty, since its first entry names the failing subcommand.
bool TlsFront::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir->path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A timeout counts as failure just like a non-zero exit, and the merged output goes into
    // error.
    if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(arguments.first(), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only if every byte was written; an empty array still truncates, which is how an
    // empty index.txt is made.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QStringList newKey(const QString &keyFile)
{
    // Arguments for an unencrypted (-nodes) P-256 EC key written to keyFile, spliced into an
    // openssl req command.
    return {"-newkey", "ec",      "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", keyFile};
}

// Each front's authority has a name of its own: a test trusts several in turn, and Windows'
// chain engine picks an issuer by its name, then finds the signature wrong if another
// authority of the same name was picked.
QString authorityName()
{
    // A random 32-bit suffix keeps the names of fronts made in one run apart.
    return QStringLiteral("/CN=Tavrel test CA %1").arg(QRandomGenerator::global()->generate());
}

} // namespace

bool TlsFront::makeCertificates(Kind kind)
{
    const QByteArray host = kind == Kind::OtherHost ? "DNS:autre.exemple" : "IP:127.0.0.1";
    // server.ext carries the extensions applied at signing: not an authority, server
    // authentication only, and the host chosen above.
    if (!writeFile(dir->filePath("server.ext"),
                   "basicConstraints=CA:FALSE\n"
                   "keyUsage=critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n"
                   "subjectAltName=" +
                       host + "\n")) {
        error = "cannot write server.ext";
        return false;
    }
    // The order is required: the authority's self-signed certificate and key, then the server key
    // and request, then signing, then the chain. The && chain stops at the first failure and keeps
    // that step's error. The authority is made for SelfSigned too, so every kind leaves a ca.pem
    // to trust.
    return run(QStringList{"req", "-x509"} + newKey("ca.key") +
               QStringList{"-out", "ca.pem", "-days", "2", "-subj", authorityName(), "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"}) &&
           run(QStringList{"req"} + newKey("server.key") +
               QStringList{"-out", "server.csr", "-subj",
                           kind == Kind::OtherHost ? "/CN=autre.exemple" : "/CN=127.0.0.1"}) &&
           signServerCertificate(kind) && writeChain();
}

// The front sends its authority's certificate after its own, as many servers do. Wine's
// certificate chain engine looks for issuers only there and in the system's stores, not in the
// authorities the client adds (Qt's Schannel backend hands them over as an additional store,
// which Windows searches): without it no chain from the test authority would verify under Wine.
bool TlsFront::writeChain()
{
    // chain.pem is server.pem followed by ca.pem, and it is the file stunnel's cert= setting
    // names.
    QFile server(dir->filePath(QStringLiteral("server.pem")));
    QFile authority(caCertificatePath());
    if (!server.open(QIODevice::ReadOnly) || !authority.open(QIODevice::ReadOnly) ||
        !writeFile(dir->filePath(QStringLiteral("chain.pem")),
                   server.readAll() + authority.readAll())) {
        error = QStringLiteral("cannot write chain.pem");
        return false;
    }
    return true;
}

bool TlsFront::signServerCertificate(Kind kind)
{
    // Shared tail of every signing command: the request, the extensions file and the output
    // certificate.
    const QStringList request{"-in", "server.csr", "-extfile", "server.ext", "-out", "server.pem"};
    switch (kind) {
    case Kind::SelfSigned:
        // The request is signed with the server's own key, so its issuer is itself even though the
        // authority exists.
        return run(QStringList{"x509", "-req", "-signkey", "server.key", "-days", "2"} + request);
    case Kind::Expired:
    case Kind::NotYetValid: {
        // Only openssl's small CA sets both ends of the validity; it keeps a register of what
        // it signed.
        if (!writeFile(dir->filePath("ca.cnf"), "[ca]\ndefault_ca = test\n"
                                                "[test]\ndatabase = index.txt\n"
                                                "new_certs_dir = .\nserial = serial\n"
                                                "default_md = sha256\npolicy = any\n"
                                                "unique_subject = no\n"
                                                "[any]\ncommonName = supplied\n") ||
            !writeFile(dir->filePath("index.txt"), {}) ||
            !writeFile(dir->filePath("serial"), "01\n")) {
            error = "cannot write the CA's files";
            return false;
        }
        // The two date pairs place the whole validity in the past for Expired and wholly in the
        // future for NotYetValid.
        const bool expired = kind == Kind::Expired;
        return run(QStringList{"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem",
                               "-keyfile", "ca.key", "-startdate",
                               expired ? "010101000000Z" : "450101000000Z", "-enddate",
                               expired ? "020101000000Z" : "460101000000Z"} +
                   request);
    }
    // Valid, OtherHost, OldProtocolsOnly and any other value are signed by the authority for two
    // days; -CAcreateserial lets openssl make the serial file it needs.
    default:
        return run(QStringList{"x509", "-req", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-CAcreateserial", "-days", "2"} +
                   request);
    }
}

bool TlsFront::start(quint16 backendPort, Kind kind)
{
    // Stopping first releases any previous process and port; replacing dir deletes the previous
    // certificates with the old QTemporaryDir.
    stop();
    dir = std::make_unique<QTemporaryDir>();
#ifdef Q_OS_WIN
    // The front answers on 127.0.0.1 all the same; its authority is handed over to be trusted.
    const auto answer = askLinuxSide(
        QStringLiteral("tls/start"),
        {{"backend", QString::number(backendPort)}, {"kind", QString::number(int(kind))}}, error);
    if (!answer)
        return false;
    // The answer is the port, a newline, then the PEM. Without a newline, indexOf gives -1,
    // left(-1) returns the whole text and toUShort() fails to 0, so start() returns false after
    // writing the text to ca.pem.
    listenPort = answer->left(answer->indexOf('\n')).toUShort();
    if (!writeFile(caCertificatePath(), answer->mid(answer->indexOf('\n') + 1))) {
        error = QStringLiteral("cannot write %1").arg(caCertificatePath());
        return false;
    }
    // A port of 0 means the answer's first line was not a number.
    return listenPort != 0;
#else
    if (!dir->isValid() || !makeCertificates(kind))
        return false;
    // Either executable name is accepted, stunnel4 looked up first.
    QString program = QStandardPaths::findExecutable(QStringLiteral("stunnel4"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("stunnel"));
    if (program.isEmpty()) {
        error = QStringLiteral("stunnel4 is not installed");
        return false;
    }
    // Up to three attempts, each on a fresh port, because a port found free can be taken before
    // stunnel binds it. An attempt ends when stunnel exits or has not accepted a connection within
    // ten seconds.
    for (int attempt = 0; attempt < 3; ++attempt) {
        listenPort = freeLocalPort();
        QFile config(dir->filePath(QStringLiteral("stunnel.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write stunnel.conf");
            return false;
        }
        // The old protocols need OpenSSL's lowest security level to be offered at all.
        const QString protocols = kind == Kind::OldProtocolsOnly
                                      ? "securityLevel = 0\nsslVersionMin = TLSv1\n"
                                        "sslVersionMax = TLSv1.1\nciphers = DEFAULT:@SECLEVEL=0\n"
                                      : QString();
        // foreground keeps stunnel a child that stopProcess can end, and the empty pid= writes no
        // pid file. TIMEOUTclose = 0 closes without waiting for the peer's close_notify. cert
        // names chain.pem so the client receives both certificates, and %5 adds the protocol
        // limits only for OldProtocolsOnly.
        config.write(QStringLiteral("foreground = yes\npid =\ndebug = 4\n"
                                    "TIMEOUTclose = 0\n"
                                    "[front]\naccept = 127.0.0.1:%1\nconnect = 127.0.0.1:%2\n"
                                    "cert = %3\nkey = %4\n%5")
                         .arg(listenPort)
                         .arg(backendPort)
                         .arg(dir->filePath(QStringLiteral("chain.pem")),
                              dir->filePath(QStringLiteral("server.key")), protocols)
                         .toUtf8());
        config.close();
        stunnel.start(program, {config.fileName()});
        const QDeadlineTimer deadline(10'000);
        // Each probe gets 200 ms to connect with a 50 ms pause between probes; the loop also ends
        // as soon as stunnel exits, for example on a bad configuration or a port in use.
        while (!deadline.hasExpired() && stunnel.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, listenPort);
            // A bare TCP connection is enough to show stunnel accepts; the probe closes at the end
            // of its scope without a TLS handshake.
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        error =
            QStringLiteral("stunnel did not listen: %1").arg(QString::fromUtf8(stunnel.readAll()));
        // error keeps this attempt's output, and stop() resets listenPort before the next attempt
        // picks a port.
        stop();
    }
    // Reached after three failed attempts, with error describing the last one.
    return false;
#endif
}

void TlsFront::stop()
{
#ifdef Q_OS_WIN
    // On Windows the front lives on the Linux side and is stopped there by its port; that
    // request's failure text lands in error.
    if (listenPort != 0)
        askLinuxSide(QStringLiteral("tls/stop"), {{"port", QString::number(listenPort)}}, error);
#endif
    stopProcess(stunnel);
    // Zero marks the front stopped, so the destructor's stop() after an explicit stop() sends no
    // second tls/stop.
    listenPort = 0;
}
