#pragma once

#include "BlockingHttp.h"

#include <QList>
#include <QSslError>
#include <QString>

// The French sentence for an exchange that failed (outcome.failed()), naming the host. Qt's own
// English text appears only for a failure the module cannot name, after the French sentence.
QString describeHttpFailure(const HttpOutcome &outcome);

// "Erreur HTTP 404 Not Found de <address>": an answer whose status is not a success. A redirect
// also says where it led.
QString describeHttpStatus(const HttpOutcome &outcome);

// Why the server's certificate was refused, in French: each distinct reason once.
QString describeCertificateProblems(const QList<QSslError> &errors);
