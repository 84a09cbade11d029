#pragma once

#include <QString>
#include <QStringView>

// The pieces of text work the run's journal does before it writes an event.

// The text with each address (scheme "://" …) cut to its scheme, host and path: a user name and
// password, a query (a signed "sig=", a session, a one-time login) and a fragment are dropped,
// a dropped query shown as "?…".
QString withoutAddressSecrets(const QString &text);

// The text with each whole-token occurrence of value replaced by shown: an occurrence with a
// letter or digit right before or after it is part of another word or number and stays.
QString replacedAsToken(QString text, const QString &value, const QString &shown);

// How many bytes text takes in UTF-8, without converting it.
qsizetype utf8Size(QStringView text);

// The text cut to at most maxBytes bytes of UTF-8, never inside a character, with
// " … [n octets de plus]" where it was cut; dropped is the UTF-8 size of what was already cut
// off before, counted in n.
QString cutToBytes(const QString &text, qsizetype maxBytes, qsizetype dropped = 0);
