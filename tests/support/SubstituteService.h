#pragma once

#include "WSQuonNetPortType.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// One request the substitute service received, as it arrived.
struct RecordedRequest
{
    QString method;
    QString path;
    QString query;
    QString operation;   // SOAP operation ("Auth", ...) of a POST to /api/index.php
    QString soapAction;  // the raw SOAPAction header, quotes included
    QString contentType; // the raw Content-Type header
    QByteArray body;     // the raw bytes
};

// How /pdf/<cle>.pdf answers.
enum class PdfMode { Normal, Gzip, Redirect, Missing };

// The substitute quote service (tools/substitute-service) run by a test: `php -S` on
// 127.0.0.1 and a free port, with a fresh state folder, stopped by stop() or the destructor.
// Every control call returns false (or an empty value) when the service refused or did not
// answer; errorString() then says why.
class SubstituteService
{
public:
    SubstituteService();
    ~SubstituteService();
    SubstituteService(const SubstituteService &) = delete;
    SubstituteService &operator=(const SubstituteService &) = delete;

    bool start();
    void stop();
    bool isRunning() const;
    QString errorString() const { return error; }
    QByteArray serverLog(); // what php -S printed so far

    quint16 port() const { return listenPort; }
    QUrl baseUrl() const;    // http://127.0.0.1:<port>
    QUrl serviceUrl() const; // <base>/api/index.php
    QUrl wsdlUrl() const;    // <base>/api/index.php?wsdl
    QString stateDir() const;

    // State
    bool reset(); // forgets sessions, quotes, injections, settings and recorded requests
    bool addSession(const QString &session, const QString &authkey);
    // Creates the quote (key cle, or a new key when empty) with exactly these lines; returns
    // its key, empty on failure.
    QString seedQuote(const devis &lines, const QString &cle = {});
    bool quoteLines(const QString &cle, devis &lines);

    // What the next call of an operation ("*" for any) answers; each applies once, in order.
    bool failNextWithFault(const QString &operation, const QString &faultString);
    bool failNextWithHttp500(const QString &operation);
    bool truncateNext(const QString &operation);
    bool delayNext(const QString &operation, int milliseconds);
    bool answerNextVerbatim(const QString &operation, const QByteArray &body,
                            const QByteArray &contentType, int httpStatus = 200);
    bool answerNextWithFixture(const QString &operation, const QString &fixtureFile,
                               const QByteArray &contentType);
    bool answerNextHuge(const QString &operation, int megabytes);
    // The real answer, announced whole, sent one byte every intervalMs.
    bool dribbleNext(const QString &operation, int intervalMs);
    // gzip-compressed: the start of an answer and megabytes of blanks, a kilobyte each on the
    // wire.
    bool answerNextWithGzipBomb(const QString &operation, int megabytes);
    bool giveNewKeyOnNextEditCde();

    bool setPdfMode(PdfMode mode);
    // The hostile ways of /pdf/: a 302 to location exactly; the PDF padded to megabytes and
    // announced so; a PDF without end; the PDF one byte every intervalMs.
    bool setPdfRedirectTo(const QByteArray &location);
    bool setPdfHuge(int megabytes);
    bool setPdfEndless();
    bool setPdfDribble(int intervalMs);
    // Requests arriving through a TLS front on that port get https addresses.
    bool setTlsFrontPort(quint16 port);

    bool requests(QList<RecordedRequest> &out);
    QList<RecordedRequest> requests(); // empty on failure
    bool clearRequests();

    // A stand-in for the fitter's browser: opens a configurator address (spending the web
    // login) and returns the editing token, or empty when the page refused.
    QString openConfigurator(const QUrl &address);
    bool addLineInConfigurator(const QString &path, const QString &jeton, const ligne &line);

private:
    bool control(const QString &action, const QList<std::pair<QString, QString>> &query,
                 const QByteArray &body = {}, QByteArray *answer = nullptr);
    bool inject(const QString &operation, const QString &kind,
                QList<std::pair<QString, QString>> query, const QByteArray &body = {});
    bool launch();

    std::unique_ptr<QTemporaryDir> state;
    QProcess php;
    quint16 listenPort = 0;
    QString error;
};
