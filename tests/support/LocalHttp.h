#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QUrl>

// Small blocking HTTP helpers for tests, on 127.0.0.1 only.

struct LocalHttpReply
{
    int status = 0; // 0: no HTTP answer (see error)
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QString error;

    QByteArray header(const QByteArray &name) const;
};

// contentType empty means GET; otherwise POST of body with that Content-Type.
LocalHttpReply localHttp(const QUrl &url, const QByteArray &body = {},
                         const QByteArray &contentType = {}, int timeoutMs = 30'000);

// A port on 127.0.0.1 nobody listens on at the moment of the call.
quint16 freeLocalPort();
