/*
 * Turns an HttpOutcome into the French sentences the module reports: a transport failure, a
 * non-success HTTP status, or refused certificates. describeHttpFailure dispatches on the failure
 * kind and, for network failures, on Qt's reply error, naming the host with its port.
 * describeCertificateProblems reduces a list of SSL errors to distinct sentences and also serves
 * the TLS handshake case. Durations are written in seconds with French number formatting.
 */
#include "HttpFailureText.h"

#include <QLocale>
#include <QStringList>

namespace {

QString hostAndPort(const QUrl &url)
{
    // Without an explicit port, the scheme's default fills in: an https URL gives host:443, any
    // other scheme host:80.
    return QStringLiteral("%1:%2")
        .arg(url.host())
        .arg(url.port(url.scheme() == u"https" ? 443 : 80));
}

QString seconds(std::chrono::milliseconds duration)
{
    // The French locale writes a comma as the decimal separator: 1500 ms becomes "1,5 s", and
    // 60000 ms becomes "60 s".
    return QLocale(QLocale::French).toString(double(duration.count()) / 1000.0) +
           QStringLiteral(" s");
}

// Several chain errors share one sentence, which is why describeCertificateProblems drops repeats.
QString certificateProblem(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::CertificateExpired:
        return QStringLiteral("le certificat du serveur a expiré");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("le certificat du serveur n'est pas encore valide");
    case QSslError::HostNameMismatch:
        return QStringLiteral("le certificat du serveur est établi pour un autre nom d'hôte");
    case QSslError::SelfSignedCertificate:
        return QStringLiteral("le certificat du serveur est auto-signé");
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("le certificat du serveur est émis par une autorité inconnue");
    case QSslError::CertificateRevoked:
        return QStringLiteral("le certificat du serveur a été révoqué");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("le serveur n'a présenté aucun certificat");
    default:
        // An error without its own sentence keeps Qt's text in parentheses, so the reason is not
        // lost.
        return QStringLiteral("le certificat du serveur est refusé (%1)").arg(error.errorString());
    }
}

QString describeNetworkError(const HttpOutcome &o)
{
    const QString host = hostAndPort(o.url);
    switch (o.error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connexion refusée par l'hôte %1").arg(host);
    case QNetworkReply::HostNotFoundError:
        // Name resolution failed before any connection, so only the host is given, without a port.
        return QStringLiteral("Hôte introuvable : %1").arg(o.url.host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Délai de connexion dépassé avec l'hôte %1").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        // Status 0 means no status line arrived; a nonzero status means the answer had started
        // when the connection closed.
        if (o.httpStatus == 0)
            return QStringLiteral("Connexion fermée par l'hôte %1 avant sa réponse").arg(host);
        return QStringLiteral("Connexion fermée par l'hôte %1 avant la fin de la réponse")
            .arg(host);
    case QNetworkReply::ContentReSendError:
        // See runBlocking: the connection closed after the request went and before any answer,
        // whether or not the server read it; Qt's own resend was refused, and a request that
        // creates something is never sent a second time.
        return QStringLiteral("Connexion fermée par l'hôte %1 avant sa réponse (la requête "
                              "n'a pas été renvoyée)")
            .arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        // With no certificate error recorded, the handshake failure is put down to protocol or
        // cipher, as the sentence below says.
        if (!o.sslErrors.isEmpty())
            return QStringLiteral("Échec de la connexion sécurisée (TLS) avec l'hôte %1 : %2")
                .arg(host, describeCertificateProblems(o.sslErrors));
        return QStringLiteral("Échec de la connexion sécurisée (TLS) avec l'hôte %1 : aucune "
                              "version du protocole ni méthode de chiffrement sûre en commun "
                              "avec le serveur")
            .arg(host);
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("Connexion refusée par le proxy en allant vers l'hôte %1").arg(host);
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("Connexion fermée par le proxy en allant vers l'hôte %1").arg(host);
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("Proxy introuvable en allant vers l'hôte %1").arg(host);
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("Délai dépassé avec le proxy en allant vers l'hôte %1").arg(host);
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("Le proxy demande une authentification pour atteindre l'hôte %1")
            .arg(host);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Réseau indisponible : l'hôte %1 n'a pas pu être joint").arg(host);
    default:
        // platformText is Qt's own wording, kept after the French sentence for failures the module
        // cannot name.
        return QStringLiteral("Échec de l'échange avec l'hôte %1 (%2)").arg(host, o.platformText);
    }
}

} // namespace

// Keeps each reason at its first position and drops repeats. For example,
// SelfSignedCertificateInChain followed by CertificateUntrusted gives one sentence.
QString describeCertificateProblems(const QList<QSslError> &errors)
{
    QStringList problems;
    for (const QSslError &error : errors) {
        const QString problem = certificateProblem(error);
        if (!problems.contains(problem))
            problems << problem;
    }
    return problems.join(QStringLiteral(" ; "));
}

QString describeHttpFailure(const HttpOutcome &o)
{
    const QString host = hostAndPort(o.url);
    switch (o.failure) {
    case HttpFailure::None:
        // No failure gives an empty text, so the caller must check failed() before using the
        // result.
        return {};
    case HttpFailure::Stalled:
        return QStringLiteral("Aucune réponse de l'hôte %1 depuis %2 : échange abandonné (%3)")
            .arg(host, seconds(o.expiredAfter), o.url.toString());
    case HttpFailure::DeadlineExceeded:
        return QStringLiteral("Réponse de l'hôte %1 toujours incomplète au bout de %2 : échange "
                              "abandonné (%3)")
            .arg(host, seconds(o.expiredAfter), o.url.toString());
    case HttpFailure::TooLarge:
        return QStringLiteral("Réponse de l'hôte %1 trop volumineuse (plus de %2 Mo) : échange "
                              "abandonné")
            .arg(host)
            .arg(o.maxBodyBytes / (1024 * 1024));
    case HttpFailure::SinkRefused:
        return QStringLiteral("Réception de la réponse de l'hôte %1 interrompue").arg(host);
    case HttpFailure::Undecodable:
        return QStringLiteral("La réponse compressée de l'hôte %1 n'a pas pu être décompressée "
                              "(données compressées invalides ou démesurées)")
            .arg(host);
    case HttpFailure::Network:
        return describeNetworkError(o);
    case HttpFailure::Cancelled:
        // Cancellation names no host, since the user stopped the exchange, not the server.
        return QStringLiteral("Opération annulée par l'utilisateur");
    }
    // Reached only for a value outside the listed cases, and then gives empty text.
    return {};
}

QString describeHttpStatus(const HttpOutcome &o)
{
    // httpReason is the server's own reason phrase and is used without translation.
    QString text = QStringLiteral("Erreur HTTP %1 %2 de %3")
                       .arg(o.httpStatus)
                       .arg(o.httpReason, o.url.toString());
    // The target as a whole address, also when the server sent a relative one: the journal
    // recognises an address by its scheme, and drops its query.
    if (o.isRedirect())
        text += QStringLiteral(" (redirection vers %1)")
                    .arg(o.url.resolved(QUrl::fromEncoded(o.location)).toString());
    return text;
}
