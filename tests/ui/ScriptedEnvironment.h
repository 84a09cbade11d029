#pragma once

#include "NavigatorEnvironment.h"

#include <QStringList>
#include <QTimeZone>

// Dialogs answered by the test, the browser and the clock recorded or fixed. A question the
// test did not script is answered No and recorded in unexpected, which the test checks.
struct ScriptedEnvironment
{
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    QStringList unexpected;
    QStringList openedUrls;
    QDateTime fixedNow{QDate(2024, 2, 7), QTime(14, 38, 40)};

    NavigatorEnvironment make(std::function<std::shared_ptr<WSQuonNetPortType>()> factory,
                              const QString &executableDir = QString())
    {
        NavigatorEnvironment environment;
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
        environment.openUrl = [this](const QString &address) {
            openedUrls << address;
        };
        environment.serviceFactory = std::move(factory);
        environment.now = [this] {
            return fixedNow;
        };
        environment.locale = QLocale(QLocale::French, QLocale::France);
        environment.executableDir = executableDir;
        environment.httpTimeouts.inactivity = std::chrono::seconds(5);
        return environment;
    }
};
