/*
 * Copies a finished exchange's status, byte count, duration and resend reason into a journal
 * record, with the URL trimmed; fault and failure stay empty.
 */
#include "ExchangeRecord.h"

ExchangeRecord exchangeRecord(const QString &what, const QUrl &url, const HttpOutcome &outcome)
{
    ExchangeRecord record;
    record.what = what;
    record.url = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    record.httpStatus = outcome.httpStatus;
    record.bytes = outcome.bodyBytes;
    record.duration = outcome.duration;
    record.lostFirstSending = outcome.lostFirstSending;
    return record;
}
