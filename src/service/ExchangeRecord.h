#pragma once

#include "BlockingHttp.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// What is told of one request to a server once it has ended, for the run's journal: where it
// went and how it ended, never what it carried.
struct ExchangeRecord
{
    QString what;       // the service operation ("Auth"), "WSDL" or "PDF"
    QUrl url;           // without query, user or fragment: those may carry keys
    int httpStatus = 0; // 0 when no HTTP answer arrived
    qint64 bytes = 0;   // body bytes received
    std::chrono::milliseconds duration{0};
    QString fault;   // the service's Fault text
    QString failure; // why it failed otherwise; fault and failure both empty on success
};

// Told of each request as it ends; may be empty.
using ExchangeObserver = std::function<void(const ExchangeRecord &)>;

// The record of the exchange with url that gave outcome after duration.
ExchangeRecord exchangeRecord(const QString &what, const QUrl &url, const HttpOutcome &outcome,
                              std::chrono::milliseconds duration);
