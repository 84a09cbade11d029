#pragma once

#include <QString>
#include <optional>

// What the module hands to the system to open is a web address and nothing else: the shell
// would start a program, a file or a protocol handler just as willingly.

// Why address must not be opened, in French for the journal, or nothing when it is a web
// address: http or https with a host, every character one that an address may hold as it is
// (printable ASCII, none of blank, quote, backslash, <, >, ^, `, {, |, }), and its percent
// signs followed by two hexadecimal digits. A browser's registered command puts the address
// between quotes on its command line: what passes here cannot end them.
std::optional<QString> notWebAddressReason(const QString &address);

// value as one parameter's value at the end of an address: every character outside the URL-safe
// set (letters, digits, "-", ".", "_", "~") percent-encoded from its UTF-8 bytes.
QString asQueryValue(const QString &value);

// Shown when the configurator's address is not a web address: nothing was opened.
QString notWebAddressMessage(const QString &address);
