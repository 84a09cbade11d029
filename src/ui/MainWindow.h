#pragma once

#include "QuoteSession.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The module's one window: the brand logo, the picture of the family being priced, an
// instruction line and the button that brings the priced quote back to the host. It only shows:
// the run itself is the session's. On its first activation it opens the configurator session;
// the button retrieves the quote.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(SessionEnvironment environment, const SiteAddresses &sites,
               const QString &linesFilePath, const QString &configFilePath,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the session is doing, in the status line under the logo; empty when it has done.
    void showStep(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addLogoAndInstruction();
    void addButton();
    void addRangePicture();
    void addReopenLink();
    void addStepLine();
    void addCancelLink();
    void openSession();
    void retrieveQuote();
    void reopenConfigurator();
    void showFamily(const QString &familyCode);
    void follow(QuoteSession::Next next);
    // Runs a step of the session with the button and the link greyed and deaf, and drops what
    // the fitter clicked or typed while it ran. Once it has waited a moment, « Annuler » under
    // the logo, Escape and the window's close box end the wait (WaitControl).
    template <typename Step> void whileWaiting(Step &&step);
    void cancelWait();
    // A step of the window runs (its waits take input and can be cancelled).
    static bool stepRunning();
    void setControlsUsable(bool usable);

    QLabel *logo = nullptr;
    QLabel *instruction = nullptr;
    QPushButton *retrieveButton = nullptr;
    QLabel *rangePicture = nullptr;
    QLabel *reopenLink = nullptr;
    QLabel *stepLine = nullptr;
    QLabel *cancelLink = nullptr;
    QTimer *cancelOffer = nullptr;
    QuoteSession session;
    bool activationSeen = false;
};
