#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// Adds the PEM certificate authority to the trust store Qt uses by default in this process
// (QSslConfiguration::setDefaultConfiguration), beside the system's authorities: how the tests
// and the benchmark trust the throw-away authority of their TLS fronts.
inline bool trustCertificateAuthority(const QString &caPemPath)
{
    const QList<QSslCertificate> added = QSslCertificate::fromPath(caPemPath);
    if (added.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
