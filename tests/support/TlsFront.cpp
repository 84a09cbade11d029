#include "TlsFront.h"

#include "ChildProcess.h"
#include "LocalHttp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

TlsFront::TlsFront()
{
    stunnel.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(stunnel);
}

TlsFront::~TlsFront()
{
    stop();
}

QUrl TlsFront::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(listenPort));
}

QString TlsFront::caCertificatePath() const
{
    return dir ? dir->filePath(QStringLiteral("ca.pem")) : QString();
}

bool TlsFront::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir->path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(arguments.first(), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

bool TlsFront::makeCertificates()
{
    const auto ecKey = [](const char *keyFile) {
        return QStringList{
            QStringLiteral("-newkey"),  QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),   QStringLiteral("-keyout"),
            QLatin1String(keyFile)};
    };
    QFile extensions(dir->filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("basicConstraints=CA:FALSE\n"
                         "keyUsage=critical,digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n"
                         "subjectAltName=IP:127.0.0.1\n") < 0) {
        error = QStringLiteral("cannot write server.ext");
        return false;
    }
    extensions.close();
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey("ca.key") +
               QStringList{QStringLiteral("-out"), QStringLiteral("ca.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=Tavrel test CA"), QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"),
                           QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
           run(QStringList{QStringLiteral("req")} + ecKey("server.key") +
               QStringList{QStringLiteral("-out"), QStringLiteral("server.csr"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                QStringLiteral("server.pem")});
}

bool TlsFront::start(quint16 backendPort)
{
    stop();
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid() || !makeCertificates())
        return false;
    QString program = QStandardPaths::findExecutable(QStringLiteral("stunnel4"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("stunnel"));
    if (program.isEmpty()) {
        error = QStringLiteral("stunnel4 is not installed");
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        listenPort = freeLocalPort();
        QFile config(dir->filePath(QStringLiteral("stunnel.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write stunnel.conf");
            return false;
        }
        config.write(QStringLiteral("foreground = yes\npid =\ndebug = 4\n"
                                    "TIMEOUTclose = 0\n"
                                    "[front]\naccept = 127.0.0.1:%1\nconnect = 127.0.0.1:%2\n"
                                    "cert = %3\nkey = %4\n")
                         .arg(listenPort)
                         .arg(backendPort)
                         .arg(dir->filePath(QStringLiteral("server.pem")),
                              dir->filePath(QStringLiteral("server.key")))
                         .toUtf8());
        config.close();
        stunnel.start(program, {config.fileName()});
        const QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired() && stunnel.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, listenPort);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        error =
            QStringLiteral("stunnel did not listen: %1").arg(QString::fromUtf8(stunnel.readAll()));
        stop();
    }
    return false;
}

void TlsFront::stop()
{
    stopProcess(stunnel);
    listenPort = 0;
}

bool trustCertificateAuthority(const QString &caPemPath)
{
    const QList<QSslCertificate> added = QSslCertificate::fromPath(caPemPath);
    if (added.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
