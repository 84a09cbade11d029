/*
 * Drives the substitute quote service for tests. start launches php -S with a fresh state folder
 * on a free local port; on Windows it asks the Linux side instead. Every other call is an HTTP
 * request to the service's /_control/ endpoint through control, which records any refusal in
 * error. Quote lines cross as JSON objects or form fields named by ligneProperties, so the service
 * and the tests use the same field names. Injections queue one-shot misbehaviours for the next
 * call of a SOAP operation, and the PDF calls change how /pdf/ answers.
 */
#include "SubstituteService.h"

#include "ChildProcess.h"
#include "LinuxSide.h"
#include "LocalHttp.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// A quote line's fields under the names the service and its configurator form use.
QList<std::pair<QString, QString>> namedFields(const ligne &l)
{
    QList<std::pair<QString, QString>> fields;
    // Each ligneProperties entry pairs a name with a pointer to a ligne member, read here as UTF-8
    // bytes.
    for (const LigneProperty &property : ligneProperties)
        fields.append({property.name, QString::fromUtf8(l.*property.member)});
    return fields;
}

QJsonObject toJson(const ligne &l)
{
    QJsonObject object;
    for (const auto &[name, value] : namedFields(l))
        object.insert(name, value);
    return object;
}

ligne fromJson(const QJsonObject &o)
{
    ligne l;
    // Missing keys read as empty strings, so absent fields come back empty rather than failing.
    for (const LigneProperty &property : ligneProperties)
        l.*property.member = o.value(property.name).toString().toUtf8();
    return l;
}

// application/x-www-form-urlencoded, with '+' and '&' in values kept as data.
QByteArray formEncode(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // toPercentEncoding also escapes '+', '&' and '=', so a value like "a+b&c" arrives as
        // itself instead of as a space or a new field.
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace

SubstituteService::SubstituteService()
{
    // Merged channels let serverLog and the exit message read php's stdout and stderr together.
    php.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(php);
}

SubstituteService::~SubstituteService()
{
    stop();
}

bool SubstituteService::start()
{
    // Any earlier instance is stopped first, so start can be called again on a running service.
    stop();
    // A port found free can be taken before php binds it; try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch())
            return true;
        // Each failed attempt is stopped before the next, so the retry starts from nothing.
        stop();
    }
    return false;
}

bool SubstituteService::launch()
{
#ifdef Q_OS_WIN
    // On Windows the Linux side runs the service and answers with its port as text; an unparsable
    // answer gives 0, which counts as failure.
    const auto port = askLinuxSide(QStringLiteral("substitute/start"), {}, error);
    listenPort = port ? port->toUShort() : 0;
    return listenPort != 0;
#else
    // A fresh temporary folder on each launch gives the service empty state; the previous folder
    // goes with the replaced object.
    state = std::make_unique<QTemporaryDir>();
    listenPort = freeLocalPort();
    if (!state->isValid() || listenPort == 0) {
        error = QStringLiteral("no temporary folder or free port");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVREL_SUBSTITUTE_STATE"), state->path());
    php.setProcessEnvironment(env);
    php.setWorkingDirectory(QStringLiteral(TAVREL_SUBSTITUTE_DIR));
    php.start(QStringLiteral(TAVREL_PHP_EXECUTABLE),
              {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(listenPort),
               QStringLiteral("router.php")});
    if (!php.waitForStarted(5000)) {
        error = QStringLiteral("php did not start: %1").arg(php.errorString());
        return false;
    }
    // Polls the ping endpoint every 50 ms with 1 s timeouts until 10 s pass. If php exits early,
    // the wait ends at once with php's output as the error, and start can retry on another port.
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        if (php.state() != QProcess::Running) {
            error = QStringLiteral("php exited: %1").arg(QString::fromUtf8(php.readAll()));
            return false;
        }
        if (localHttp(QUrl(baseUrl().toString() + QStringLiteral("/_control/ping")), {}, {}, 1000)
                .status == 200)
            return true;
        QThread::msleep(50);
    }
    error = QStringLiteral("the substitute service did not answer within 10 s");
    return false;
#endif
}

void SubstituteService::stop()
{
#ifdef Q_OS_WIN
    if (listenPort != 0)
        askLinuxSide(QStringLiteral("substitute/stop"), {{"port", QString::number(listenPort)}},
                     error);
#endif
    stopProcess(php);
    // Port 0 marks the service as stopped: isRunning checks it on Windows, and stop uses it to
    // skip the Linux call.
    listenPort = 0;
}

bool SubstituteService::isRunning() const
{
#ifdef Q_OS_WIN
    return listenPort != 0;
#else
    return php.state() == QProcess::Running;
#endif
}

QByteArray SubstituteService::serverLog()
{
#ifdef Q_OS_WIN
    // On Windows the log comes from the Linux side by port; a refusal gives an empty log with
    // error set.
    return askLinuxSide(QStringLiteral("substitute/log"), {{"port", QString::number(listenPort)}},
                        error)
        .value_or(QByteArray());
#else
    // readAll consumes the output, so each call returns only what php printed since the previous
    // read.
    return php.readAll();
#endif
}

QUrl SubstituteService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listenPort));
}

QUrl SubstituteService::serviceUrl() const
{
    return QUrl(baseUrl().toString() + QStringLiteral("/api/index.php"));
}

QUrl SubstituteService::wsdlUrl() const
{
    return QUrl(baseUrl().toString() + QStringLiteral("/api/index.php?wsdl"));
}

QString SubstituteService::stateDir() const
{
    // Empty on Windows and before the first launch, since only the local launch creates the
    // folder.
    return state ? state->path() : QString();
}

bool SubstituteService::control(const QString &action,
                                const QList<std::pair<QString, QString>> &query,
                                const QByteArray &body, QByteArray *answer)
{
    QUrl url(baseUrl().toString() + QStringLiteral("/_control/") + action);
    // formEncode does the escaping, so '+' and '&' inside values survive; StrictMode rejects
    // malformed escapes rather than repairing them.
    url.setQuery(QString::fromLatin1(formEncode(query)), QUrl::StrictMode);
    const LocalHttpReply reply =
        localHttp(url, body, QByteArrayLiteral("application/octet-stream"));
    if (reply.status != 200) {
        // Status 0 with reply.error means there was no answer at all; otherwise the service's body
        // explains the refusal.
        error = QStringLiteral("control %1: HTTP %2 %3 %4")
                    .arg(action)
                    .arg(reply.status)
                    .arg(reply.error, QString::fromUtf8(reply.body));
        return false;
    }
    if (answer)
        *answer = reply.body;
    return true;
}

bool SubstituteService::reset()
{
    return control(QStringLiteral("reset"), {});
}

bool SubstituteService::addSession(const QString &session, const QString &authkey)
{
    return control(QStringLiteral("session"),
                   {{QStringLiteral("session"), session}, {QStringLiteral("authkey"), authkey}});
}

QString SubstituteService::seedQuote(const devis &lines, const QString &cle)
{
    QJsonArray array;
    for (const ligne &l : lines)
        array.append(toJson(l));
    QByteArray answer;
    // Each line becomes one JSON object; the compact array is the body, and cle travels in the
    // query.
    if (!control(QStringLiteral("lines"), {{QStringLiteral("cle"), cle}},
                 QJsonDocument(array).toJson(QJsonDocument::Compact), &answer))
        return {};
    // The service answers with the key it used, e.g. a fresh one when cle was empty; unreadable
    // JSON gives an empty key, seen as failure.
    return QJsonDocument::fromJson(answer).object().value(u"cle").toString();
}

bool SubstituteService::quoteLines(const QString &cle, devis &lines)
{
    QByteArray answer;
    if (!control(QStringLiteral("quote"), {{QStringLiteral("cle"), cle}}, {}, &answer))
        return false;
    // lines is cleared only after a successful call, so a failure leaves the caller's lines
    // untouched.
    lines.clear();
    const QJsonArray array = QJsonDocument::fromJson(answer).object().value(u"lines").toArray();
    for (const QJsonValue &v : array)
        lines.append(fromJson(v.toObject()));
    return true;
}

bool SubstituteService::inject(const QString &operation, const QString &kind,
                               QList<std::pair<QString, QString>> query, const QByteArray &body)
{
    // Prepending twice puts operation first, then kind, then the caller's own fields.
    query.prepend({QStringLiteral("kind"), kind});
    query.prepend({QStringLiteral("operation"), operation});
    return control(QStringLiteral("next"), query, body);
}

bool SubstituteService::failNextWithFault(const QString &operation, const QString &faultString)
{
    return inject(operation, QStringLiteral("fault"), {{QStringLiteral("text"), faultString}});
}

bool SubstituteService::failNextWithHttp500(const QString &operation)
{
    return inject(operation, QStringLiteral("http500"), {});
}

bool SubstituteService::truncateNext(const QString &operation)
{
    return inject(operation, QStringLiteral("truncate"), {});
}

bool SubstituteService::delayNext(const QString &operation, int milliseconds)
{
    // delay_ms also carries dribbleNext's interval; kind tells the service which meaning applies.
    return inject(operation, QStringLiteral("delay"),
                  {{QStringLiteral("delay_ms"), QString::number(milliseconds)}});
}

bool SubstituteService::answerNextVerbatim(const QString &operation, const QByteArray &body,
                                           const QByteArray &contentType, int httpStatus)
{
    return inject(operation, QStringLiteral("raw"),
                  {{QStringLiteral("content_type"), QString::fromLatin1(contentType)},
                   {QStringLiteral("status"), QString::number(httpStatus)}},
                  body);
}

bool SubstituteService::answerNextWithFixture(const QString &operation, const QString &fixtureFile,
                                              const QByteArray &contentType)
{
    return inject(operation, QStringLiteral("fixture"),
                  {{QStringLiteral("fixture"), fixtureFile},
                   {QStringLiteral("content_type"), QString::fromLatin1(contentType)}});
}

bool SubstituteService::answerNextHuge(const QString &operation, int megabytes)
{
    return inject(operation, QStringLiteral("huge"),
                  {{QStringLiteral("size_mb"), QString::number(megabytes)}});
}

bool SubstituteService::dribbleNext(const QString &operation, int intervalMs)
{
    return inject(operation, QStringLiteral("dribble"),
                  {{QStringLiteral("delay_ms"), QString::number(intervalMs)}});
}

bool SubstituteService::answerNextWithGzipBomb(const QString &operation, int megabytes)
{
    return inject(operation, QStringLiteral("gzip-bomb"),
                  {{QStringLiteral("size_mb"), QString::number(megabytes)}});
}

bool SubstituteService::giveNewKeyOnNextEditCde()
{
    return control(QStringLiteral("editcde-new-key"), {});
}

bool SubstituteService::setPdfMode(PdfMode mode)
{
    // Indexed by the PdfMode value, so this order must match the enum's: Normal, Gzip, Redirect,
    // Missing.
    static const char *const names[] = {"normal", "gzip", "redirect", "missing"};
    return control(QStringLiteral("pdf"),
                   {{QStringLiteral("mode"), QLatin1String(names[int(mode)])}});
}

bool SubstituteService::setPdfRedirectTo(const QByteArray &location)
{
    return control(QStringLiteral("pdf"),
                   {{QStringLiteral("mode"), QStringLiteral("redirect-to")},
                    {QStringLiteral("location"), QString::fromUtf8(location)}});
}

bool SubstituteService::setPdfHuge(int megabytes)
{
    return control(QStringLiteral("pdf"),
                   {{QStringLiteral("mode"), QStringLiteral("huge")},
                    {QStringLiteral("size_mb"), QString::number(megabytes)}});
}

bool SubstituteService::setPdfEndless()
{
    return control(QStringLiteral("pdf"), {{QStringLiteral("mode"), QStringLiteral("endless")}});
}

bool SubstituteService::setPdfDribble(int intervalMs)
{
    return control(QStringLiteral("pdf"),
                   {{QStringLiteral("mode"), QStringLiteral("dribble")},
                    {QStringLiteral("interval_ms"), QString::number(intervalMs)}});
}

bool SubstituteService::setTlsFrontPort(quint16 port)
{
    return control(QStringLiteral("tls-front"), {{QStringLiteral("port"), QString::number(port)}});
}

bool SubstituteService::requests(QList<RecordedRequest> &out)
{
    QByteArray answer;
    if (!control(QStringLiteral("requests"), {}, {}, &answer))
        return false;
    out.clear();
    const QJsonArray array = QJsonDocument::fromJson(answer).array();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        // Fields are read by name, missing ones empty; the body crosses as base64 because it may
        // hold any byte.
        out.append(RecordedRequest{o.value(u"method").toString(), o.value(u"path").toString(),
                                   o.value(u"query").toString(), o.value(u"operation").toString(),
                                   o.value(u"soapAction").toString(),
                                   o.value(u"contentType").toString(),
                                   QByteArray::fromBase64(o.value(u"body").toString().toLatin1())});
    }
    return true;
}

QList<RecordedRequest> SubstituteService::requests()
{
    QList<RecordedRequest> out;
    // The bool is dropped: on failure out stays empty, and errorString still tells why.
    requests(out);
    return out;
}

bool SubstituteService::clearRequests()
{
    return control(QStringLiteral("clear-requests"), {});
}

QString SubstituteService::openConfigurator(const QUrl &address)
{
    // A plain GET, as a browser would send; the token comes from the X-Tavrel-Jeton response
    // header and is empty if that header is absent.
    const LocalHttpReply reply = localHttp(address);
    if (reply.status != 200) {
        error = QStringLiteral("configurator answered HTTP %1").arg(reply.status);
        return {};
    }
    return QString::fromLatin1(reply.header("X-Tavrel-Jeton"));
}

bool SubstituteService::addLineInConfigurator(const QString &path, const QString &jeton,
                                              const ligne &line)
{
    // The jeton field goes first, then the line's fields under their service names, all
    // form-encoded.
    const QByteArray form = formEncode(
        QList<std::pair<QString, QString>>{{QStringLiteral("jeton"), jeton}} + namedFields(line));
    const LocalHttpReply reply = localHttp(QUrl(baseUrl().toString() + path), form,
                                           QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (reply.status != 200)
        error = QStringLiteral("configurator refused the line: HTTP %1").arg(reply.status);
    return reply.status == 200;
}
