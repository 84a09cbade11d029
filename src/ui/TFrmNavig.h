#pragma once

#include "NavigatorEnvironment.h"
#include "NavigatorState.h"
#include "WSQuonNetPortType.h"

#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

// The module's one window: the brand logo, the picture of the family being priced, an
// instruction line and the button that brings the priced quote back to the host. It holds the
// whole state of a run. On its first activation it opens the configurator session
// (FormActivate); the button retrieves the quote and ends the run (btnRecupererClick).
class TFrmNavig : public QWidget, public NavigatorState
{
    Q_OBJECT

public:
    explicit TFrmNavig(NavigatorEnvironment environment, QWidget *parent = nullptr);
    ~TFrmNavig() override;

    void setTempFilePath(const QString &path) { TempFilePath = path; }
    void setConfigFilePath(const QString &path) { ConfigFilePath = path; }
    QString tempFilePath() const { return TempFilePath; }
    QString configFilePath() const { return ConfigFilePath; }

    // The module's one reference to the web service, set by the session opening and released
    // at the end of the retrieval.
    std::shared_ptr<WSQuonNetPortType> ServiceProxy;

    QLabel *imgLogo = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *btnRecuperer = nullptr;
    QList<QLabel *> rangePictures; // one per family, named "imgFamille" + family code

public slots:
    void FormActivate();
    void btnRecupererClick();

protected:
    bool event(QEvent *event) override;

private:
    bool ReadModuleConfig(const QString &path);
    bool checkVersion();
    void failSessionOpening(const QString &message);
    void retrieveQuote();
    void OfferQuotePdf();

    void openSessionOnFirstActivation();

    NavigatorEnvironment environment;
    bool activationSeen = false;
    bool sessionOpeningStarted = false;
};
