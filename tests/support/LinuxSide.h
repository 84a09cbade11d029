#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// A Windows test under Wine cannot start the Linux servers it needs (php, stunnel, openssl):
// Wine would hand them Windows paths and leave them running after the test. The Windows test
// runner (tools/windows/wine-test.sh) starts tavrel_test_servers, a Linux build of the same
// helpers, and names its address in TAVREL_TEST_SERVERS; a Windows test asks it for each server
// and gets its port. Returns the answer's body, or nothing with error set.
std::optional<QByteArray> askLinuxSide(const QString &action,
                                       const QList<std::pair<QString, QString>> &query,
                                       QString &error);
