#pragma once

#include "WSQuonNetPortType.h"

#include <QByteArray>

// The host reads the priced quote from this file: an XML-looking text, one element group per
// quote line, CR LF after every line. The host's reader expects the values bare (no escaping)
// and the bytes in its ANSI code page (Windows-1252) although the declaration says UTF-8, so
// that is what it gets.
QByteArray quoteLinesFileBytes(const devis &quote);
