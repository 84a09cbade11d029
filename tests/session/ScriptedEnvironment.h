#pragma once

#include "SessionEnvironment.h"

#include <QStringList>

// Dialogs answered by the test, the browser and the clock recorded or fixed. A question the
// test did not script is answered No and recorded in unexpected, which the test checks.
struct ScriptedEnvironment
{
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    QStringList retryOffers;  // each failure offered « Réessayer », also in messages
    QList<bool> retryAnswers; // true for « Réessayer »; « Fermer » once they run out
    QStringList unexpected;
    QStringList openedUrls;
    QString browserFailure;       // the system's reason the browser gives, none when it opens
    QStringList offeredAddresses; // each with its message in messages
    QStringList steps;            // each text of the status line, "" when a step ended
    QDateTime fixedNow{QDate(2024, 2, 7), QTime(14, 38, 40)};

    using Factory = std::function<std::shared_ptr<WSQuonNetPortType>(const HttpTimeouts &,
                                                                     const ExchangeObserver &)>;

    SessionEnvironment make(Factory factory, const QString &executableDir = QString())
    {
        SessionEnvironment environment;
        environment.showMessage = [this](const QString &text) {
            messages << text;
        };
        environment.askYesNo = [this](const QString &text) {
            questions << text;
            if (answers.isEmpty()) {
                unexpected << text;
                return false;
            }
            return answers.takeFirst();
        };
        environment.offerRetry = [this](const QString &text) {
            messages << text;
            retryOffers << text;
            return !retryAnswers.isEmpty() && retryAnswers.takeFirst();
        };
        environment.showStep = [this](const QString &text) {
            steps << text;
        };
        environment.openUrl = [this](const QString &address) {
            openedUrls << address;
            return BrowserLaunch{browserFailure.isEmpty(), browserFailure};
        };
        environment.showAddress = [this](const QString &text, const QString &address) {
            messages << text;
            offeredAddresses << address;
        };
        environment.serviceFactory = std::move(factory);
        environment.now = [this] {
            return fixedNow;
        };
        environment.locale = QLocale(QLocale::French, QLocale::France);
        environment.executableDir = executableDir;
        using namespace std::chrono_literals;
        environment.timeouts = {5s, 20s, 20s}; // a test that waits fails soon
        return environment;
    }
};
