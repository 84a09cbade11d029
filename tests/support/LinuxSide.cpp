/*
 * Sends a blocking GET for action, with query as URL parameters, to the helper whose host:port is
 * in TAVREL_TEST_SERVERS. Returns the body of a 200 answer; any other outcome leaves a message in
 * error.
 */
#include "LinuxSide.h"

#include "LocalHttp.h"

#include <QUrl>
#include <QUrlQuery>

std::optional<QByteArray>
askLinuxSide(const QString &action, const QList<std::pair<QString, QString>> &query, QString &error)
{
    const QString servers = qEnvironmentVariable("TAVREL_TEST_SERVERS");
    if (servers.isEmpty()) {
        error = QStringLiteral("TAVREL_TEST_SERVERS is not set: run the Windows tests through "
                               "tools/windows/wine-test.sh");
        return std::nullopt;
    }
    QUrl url(QStringLiteral("http://%1/%2").arg(servers, action));
    QUrlQuery parameters;
    parameters.setQueryItems(query);
    url.setQuery(parameters);
    const LocalHttpReply reply = localHttp(url, {}, {}, 60'000);
    if (reply.status != 200) {
        error = QStringLiteral("the Linux side refused %1: HTTP %2 %3 %4")
                    .arg(action)
                    .arg(reply.status)
                    .arg(reply.error, QString::fromUtf8(reply.body));
        return std::nullopt;
    }
    return reply.body;
}
