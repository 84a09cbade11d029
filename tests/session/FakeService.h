#pragma once

#include "WSQuonNetPortType.h"

#include <QStringList>
#include <functional>

// A stand-in for the quote service, for the run's sequence logic only: it records each call
// with its arguments and answers with fixed values. Failures are tried against the real client
// and the substitute service instead.
class FakeService : public WSQuonNetPortType
{
public:
    QStringList calls; // "Operation(arg1|arg2|...)"
    QString session = QStringLiteral("S-1");
    QString authkey = QStringLiteral("K-1");
    QString newQuoteKey = QStringLiteral("Q-NEW");
    QString webLogin = QStringLiteral("WL-1");
    QString printUrl;
    devis quote;
    std::function<void()> duringCall; // runs inside each call, as the run waits on it
    int connectionsOpenedAhead = 0;

    void Auth(const QString &code, const QString &authpass, const QString &version,
              QString &sessionInOut, QString &authkeyInOut) override
    {
        enter(QStringLiteral("Auth"), {code, authpass, version, sessionInOut, authkeyInOut});
        sessionInOut = session;
        authkeyInOut = authkey;
    }
    QString InitCde(const QString &s, const QString &a, const QString &code, const QString &artisan,
                    const QString &r, const QString &n, const QString &e) override
    {
        enter(QStringLiteral("InitCde"), {s, a, code, artisan, r, n, e});
        return newQuoteKey;
    }
    void EditCde(const QString &s, const QString &a, const QString &code, QString &devisInOut,
                 const QString &artisan) override
    {
        enter(QStringLiteral("EditCde"), {s, a, code, devisInOut, artisan});
    }
    QString GetLivraisonDate(const QString &, const QString &, const QString &, const QString &,
                             const QString &) override
    {
        return {};
    }
    QString ValidateDevis(const QString &, const QString &, const QString &, const QString &,
                          const QString &, const QString &) override
    {
        return {};
    }
    devis GetDevisDetail(const QString &s, const QString &a, const QString &code,
                         const QString &cle, const QString &artisan) override
    {
        enter(QStringLiteral("GetDevisDetail"), {s, a, code, cle, artisan});
        return quote;
    }
    QString DeleteDevis(const QString &, const QString &, const QString &, const QString &,
                        const QString &) override
    {
        return {};
    }
    QString CopyDevis(const QString &, const QString &, const QString &, const QString &,
                      const QString &) override
    {
        return {};
    }
    QString GoToIdweb(const QString &s, const QString &a, const QString &code,
                      const QString &uniq) override
    {
        enter(QStringLiteral("GoToIdweb"), {s, a, code, uniq});
        return webLogin;
    }
    QString GetPrintUrl(const QString &s, const QString &a, const QString &code, const QString &cle,
                        const QString &artisan) override
    {
        enter(QStringLiteral("GetPrintUrl"), {s, a, code, cle, artisan});
        return printUrl;
    }

    void openConnectionAhead() override { ++connectionsOpenedAhead; }

private:
    void enter(const QString &operation, const QStringList &arguments)
    {
        calls << operation + QStringLiteral("(") + arguments.join(QLatin1Char('|')) +
                     QStringLiteral(")");
        if (duringCall)
            duringCall();
    }
};
