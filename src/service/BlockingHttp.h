#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkCookieJar;

// What follows a request soon at the same address: a connection for it is opened while this one
// is in flight (see runBlocking).
enum class NextRequest {
    None,
    Any,        // any request, one that needs a connection that carried nothing included
    Repeatable, // only requests that may go down a kept connection (HttpCall::repeatable)
};

// One HTTP request as the module sends it: once, and waited for.
struct HttpCall
{
    QNetworkRequest request; // address and headers
    QByteArray verb = "GET"; // "GET" or "POST"
    QByteArray body;
    std::chrono::milliseconds inactivity{60'000}; // no byte either way for this long: abandoned
    std::chrono::milliseconds deadline{120'000};  // not complete after this long: abandoned
    qint64 maxBodyBytes = -1;                     // decoded body bytes; -1 for no cap
    // Receives the body piece by piece as it arrives; false stops the exchange (the sink keeps
    // its own reason). Without a sink the body is collected in HttpOutcome::body.
    std::function<bool(const QByteArray &piece)> sink;
    // A repeat leaves at most an unused session or web login behind (it creates nothing).
    bool repeatable = false;
    NextRequest next = NextRequest::None;
};

// Why an exchange ended without a complete answer. An answer with an HTTP error status is not
// a failure here: the caller reads it (a SOAP fault comes with status 500).
enum class HttpFailure {
    None,
    Stalled,          // nothing moved for HttpCall::inactivity
    DeadlineExceeded, // still not complete at HttpCall::deadline
    TooLarge,         // the body would exceed HttpCall::maxBodyBytes
    SinkRefused,      // the sink stopped the exchange
    Undecodable,      // a compressed body could not be decompressed
    Network,          // connection, TLS, proxy: see error and sslErrors
    Cancelled,        // the fitter ended the wait (WaitControl)
};

// What one exchange gave back, judged only as far as HTTP goes.
struct HttpOutcome
{
    QUrl url;
    int httpStatus = 0;  // 0 when no HTTP answer arrived
    QString httpReason;  // the server's own words, e.g. "Internal Server Error"
    QByteArray location; // Location header of a redirect, as sent
    QByteArray body;     // without a sink
    qint64 bodyBytes = 0;
    HttpFailure failure = HttpFailure::None;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslError> sslErrors;
    QString platformText; // Qt's own (English) text of error, shown only as a last resort
    std::chrono::milliseconds expiredAfter{0}; // the time limit that ran out
    std::chrono::milliseconds duration{0};     // from sending to the end of the exchange
    qint64 maxBodyBytes = -1;
    // "Keep-Alive: timeout=T" of a complete answer without "Connection: close"; 0 otherwise.
    std::chrono::seconds keepAlive{0};

    bool failed() const { return failure != HttpFailure::None; }
    bool isSuccess() const { return httpStatus >= 200 && httpStatus <= 299; }
    bool isRedirect() const;
    // Whether the same exchange a little later may well succeed: no answer, a cut or reset
    // connection, a time-out, a wait the fitter ended, or a front's 502, 503 or 504. Not a
    // refused certificate, another status, or an answer too large or undecodable.
    bool mayPass() const;
};

// Sends call and blocks until the answer is complete or the exchange failed. The wait is a local
// event loop; it takes user input only while the window runs a step that allows it (see
// WaitControl), and ends as cancelled when the fitter cancels. Redirects come back as answers
// (the caller decides whether to follow). cookies, when given, are sent and filled as for a
// browser.
//
// A request that creates something goes out once, on a connection that has carried no request:
// a new one, or one opened ahead under a second ago (see ConnectionPool). A repeatable request may
// also go down an older connection opened ahead, or one kept after an earlier answer where the
// server announced keep-alive and the connection has been idle only briefly. Whatever connection
// it went down, a repeatable request that fails before any byte of its answer (refused, reset or
// closed: a server's idle time-out crossing the request on the line), or that gets a 408 on a
// connection that waited (the server stopped waiting for a request before this one came), is sent
// once more on a new connection, within what is left of its deadline. A time-out is not resent.
//
// Qt's own HTTP stack would send a request again by itself when its connection closes after the
// request went and before the answer (it rewinds the body and calls that a reconnect); for a POST
// that creates something that is a second quote. The body is therefore handed over in a device
// that gives its bytes once: the resend fails, and the exchange ends with
// QNetworkReply::ContentReSendError, an exchange that failed before its answer.
HttpOutcome runBlocking(const HttpCall &call, QNetworkCookieJar *cookies = nullptr);
