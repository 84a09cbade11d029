#pragma once

#include "WSQuonNetPortType.h"

#include <QByteArray>
#include <QString>

// The host reads the priced quote from this file: an XML-looking text, one element group per
// quote line, CR LF after every line. The host's reader expects the values bare (no escaping)
// and the bytes in Windows-1252 although the declaration says UTF-8, so that is what it gets.
QByteArray quoteLinesFileBytes(const devis &quote);

// Replaces the file at path with the quote's lines, whole or not at all. A failed save is not
// reported: the host then finds no new file.
void WriteQuoteLinesFile(const devis &quote, const QString &path);
