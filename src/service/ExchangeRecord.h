#pragma once

#include "BlockingHttp.h"
#include "ModuleError.h"
#include "SoapErrors.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <type_traits>

// What is told of one request to a server once it has ended, for the run's journal: where it
// went and how it ended, never what it carried.
struct ExchangeRecord
{
    QString what;       // the service operation ("Auth"), "WSDL" or "PDF"
    QUrl url;           // without query, user or fragment: those may carry keys
    int httpStatus = 0; // 0 when no HTTP answer arrived
    qint64 bytes = 0;   // body bytes received
    std::chrono::milliseconds duration{0};
    QString fault;            // the service's Fault text
    QString failure;          // why it failed otherwise; fault and failure both empty on success
    QString lostFirstSending; // why it went once more on a new connection; empty when it did not
};

// Told of each request as it ends; may be empty.
using ExchangeObserver = std::function<void(const ExchangeRecord &)>;

// The record of the exchange with url that gave outcome.
ExchangeRecord exchangeRecord(const QString &what, const QUrl &url, const HttpOutcome &outcome);

// Returns what judge() makes of an exchange, or lets its exception through, and tells observer
// either way: the record, with the Fault's text or the failure's when judge() throws.
template <typename Judge>
auto judgedAndTold(ExchangeRecord record, const ExchangeObserver &observer, Judge &&judge)
{
    const auto tell = [&] {
        if (observer)
            observer(record);
    };
    try {
        if constexpr (std::is_void_v<decltype(judge())>) {
            judge();
            tell();
        } else {
            auto judged = judge();
            tell();
            return judged;
        }
    } catch (const SoapFault &fault) {
        record.fault = fault.message();
        tell();
        throw;
    } catch (const ModuleError &error) {
        record.failure = error.message();
        tell();
        throw;
    } catch (const std::exception &error) {
        record.failure = QString::fromLocal8Bit(error.what());
        tell();
        throw;
    }
}
