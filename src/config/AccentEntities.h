#pragma once

#include <QString>

// Error texts from the service carry HTML entities for é, è and à; they are turned back into
// letters just before such a message is shown. Nothing else is decoded.
QString decodeAccentEntities(const QString &text);
