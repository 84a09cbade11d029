#include "MainWindow.h"

#include "ModuleVersion.h"
#include "OverrideCursor.h"
#include "PostponedInput.h"
#include "WaitControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

QFont windowFont(bool bold)
{
    // The window was drawn for "MS Sans Serif" at 96 dpi. That one is a bitmap font, blocky at
    // any other scale; "Microsoft Sans Serif" is its outline twin, with the same metrics.
    // Where neither exists, a font of the same metrics keeps the texts inside their frames.
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// Only painting: a click now would run the retrieval before the session exists.
void repaintNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The dialog as it was, opened only once the input given while a step waited is dropped: an
// Enter typed before it appeared would otherwise answer it.
template <typename Dialog> Dialog afterPostponedInput(Dialog dialog)
{
    return [dialog = std::move(dialog)](const auto &...arguments) {
        discardPostponedInput();
        return dialog(arguments...);
    };
}

// The environment through which the window's session reports its steps to the window's status
// line, and whose dialogs take no input given while a step waited. The session is a member of
// the window, so the window is there whenever it reports.
SessionEnvironment forWindow(SessionEnvironment environment, MainWindow *window)
{
    environment.showStep = [window](const QString &text) {
        window->showStep(text);
    };
    environment.showMessage = afterPostponedInput(std::move(environment.showMessage));
    environment.askYesNo = afterPostponedInput(std::move(environment.askYesNo));
    environment.offerRetry = afterPostponedInput(std::move(environment.offerRetry));
    environment.showAddress = afterPostponedInput(std::move(environment.showAddress));
    return environment;
}

} // namespace

MainWindow::MainWindow(SessionEnvironment environment, const SiteAddresses &sites,
                       const QString &linesFilePath, const QString &configFilePath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      session(forWindow(std::move(environment), this), sites, linesFilePath, configFilePath)
{
    Q_INIT_RESOURCE(pictures);

    setFixedSize(490, 228);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(windowFont(false));
    setWindowTitle(QStringLiteral("Configurateur Tavrel - Version ") + moduleVersion +
                   QStringLiteral(".") + moduleRevision + QStringLiteral(" du ") + moduleDate);

    addLogoAndInstruction();
    addButton();
    addRangePicture();
    addReopenLink();
    addStepLine();
    addCancelLink();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

void MainWindow::addLogoAndInstruction()
{
    logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry(19, 16, 239, 81);
    logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Scaled for the screen's pixels, not the window's units: at 150 % a picture scaled to
    // 239 × 81 would be stretched again by the screen, and blurred.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture =
        QPixmap(QStringLiteral(":/pictures/logo.png"))
            .scaled(logo->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    logo->setPixmap(picture);

    instruction = new QLabel(QStringLiteral("Une fois votre chiffrage terminé veuillez : "), this);
    instruction->setObjectName(QStringLiteral("instruction"));
    instruction->setGeometry(19, 142, 239, 13);
    instruction->setFont(windowFont(true));
    // The line sizes itself to its text, so no word is cut where the font is wider.
    instruction->resize(std::max(239, instruction->sizeHint().width()), 13);
}

void MainWindow::addButton()
{
    retrieveButton = new QPushButton(QStringLiteral("Récupérer le devis"), this);
    retrieveButton->setObjectName(QStringLiteral("retrieveButton"));
    retrieveButton->setGeometry(19, 161, 240, 49);
    retrieveButton->setAutoDefault(true); // Enter presses the focused button, as Space does
    retrieveButton->setDefault(true);
    retrieveButton->setFocus();
    // Usable once the opening has ended: a press before would retrieve a quote not yet priced.
    retrieveButton->setEnabled(false);
    connect(retrieveButton, &QPushButton::clicked, this, &MainWindow::retrieveQuote);
}

void MainWindow::addRangePicture()
{
    // One frame for the family's range picture, filled only when a family is known: decoding
    // the seventeen pictures at start would only delay the first frame.
    rangePicture = new QLabel(this);
    rangePicture->setObjectName(QStringLiteral("rangePicture"));
    rangePicture->setGeometry(280, 16, 190, 190);
    rangePicture->setScaledContents(true);
    rangePicture->hide();
}

void MainWindow::addReopenLink()
{
    // In the free space under the logo, for a fitter who closed the configurator's page: shown
    // once the configurator has been opened.
    reopenLink = new QLabel(QStringLiteral("<a href=\"#\">Rouvrir le configurateur</a>"), this);
    reopenLink->setObjectName(QStringLiteral("reopenConfigurator"));
    reopenLink->setGeometry(19, 112, 239, 16);
    reopenLink->setTextFormat(Qt::RichText);
    reopenLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(reopenLink, &QLabel::linkActivated, this, &MainWindow::reopenConfigurator);
    reopenLink->hide();
}

void MainWindow::addStepLine()
{
    // What the module is doing while a step waits on the network or the disk: the window would
    // otherwise sit still for seconds on a slow line.
    stepLine = new QLabel(this);
    stepLine->setObjectName(QStringLiteral("stepLine"));
    stepLine->setGeometry(19, 97, 239, 14);
    QPalette grey = stepLine->palette();
    grey.setColor(QPalette::WindowText, Qt::darkGray);
    stepLine->setPalette(grey);
}

void MainWindow::addCancelLink()
{
    // At the end of the status line, offered once a step has waited a moment: a fitter on a
    // stuck line need not sit out its time-outs.
    cancelLink = new QLabel(QStringLiteral("<a href=\"#\">Annuler</a>"), this);
    cancelLink->setObjectName(QStringLiteral("cancelWait"));
    cancelLink->setGeometry(198, 97, 60, 14);
    cancelLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cancelLink->setTextFormat(Qt::RichText);
    cancelLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(cancelLink, &QLabel::linkActivated, this, &MainWindow::cancelWait);
    cancelLink->hide();
    cancelOffer = new QTimer(this);
    cancelOffer->setSingleShot(true);
    cancelOffer->setInterval(std::chrono::milliseconds(400));
    connect(cancelOffer, &QTimer::timeout, this, [this] {
        if (stepRunning())
            cancelLink->show();
    });
}

void MainWindow::showStep(const QString &text)
{
    stepLine->setText(text);
    stepLine->repaint(); // now: the step's call blocks until it ends
}

bool MainWindow::event(QEvent *event)
{
    // Qt reports an activation each time the fitter comes back from the browser or a message
    // box; the session is opened once, on the first one, after that event has been handled.
    if (event->type() == QEvent::WindowActivate) {
        if (!activationSeen) {
            activationSeen = true;
            QMetaObject::invokeMethod(this, &MainWindow::openSession, Qt::QueuedConnection);
        } else if (!stepRunning() && retrieveButton->isEnabled()) {
            // Back from the browser, the fitter is about to press the button.
            session.prepareRetrieval();
        }
    }
    return QWidget::event(event);
}

void MainWindow::openSession()
{
    // The window is drawn before the work below blocks it.
    logo->repaint();
    instruction->repaint();
    retrieveButton->repaint();
    repaintNow();

    whileWaiting([this] {
        follow(session.open([this](const QString &familyCode) { showFamily(familyCode); }));
        reopenLink->setVisible(session.canReopenConfigurator());
    });
}

void MainWindow::reopenConfigurator()
{
    whileWaiting([this] { session.reopenConfigurator(); });
}

void MainWindow::retrieveQuote()
{
    whileWaiting([this] { follow(session.retrieve()); });
}

template <typename Step> void MainWindow::whileWaiting(Step &&step)
{
    setControlsUsable(false);
    cancelOffer->start();
    WaitControl::instance().beginStep(); // the controls are greyed: a wait may take input
    {
        // The service calls block the window; the pointer says so.
        const OverrideCursor waiting(Qt::BusyCursor);
        step();
    }
    WaitControl::instance().endStep();
    cancelOffer->stop();
    cancelLink->hide();
    // What the fitter clicked or typed while nothing took it (between two waits, or while the
    // disk was written) was meant for a window that could not answer.
    discardPostponedInput();
    setControlsUsable(true);
    if (isVisible())
        session.noteButtonUsable();
}

bool MainWindow::stepRunning()
{
    return WaitControl::instance().takesInput();
}

void MainWindow::cancelWait()
{
    WaitControl::instance().cancel(); // outside a step it does nothing
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (stepRunning() && event->key() == Qt::Key_Escape) {
        cancelWait();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close box while a step waits ends the wait; the step's failure then takes its usual
    // path (the retrieval's « Réessayer » / « Fermer », a failed opening closes the window). The
    // window's own close() at the end of a step is not the fitter's.
    if (stepRunning() && event->spontaneous()) {
        event->ignore();
        cancelWait();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::setControlsUsable(bool usable)
{
    retrieveButton->setEnabled(usable);
    reopenLink->setEnabled(usable);
    if (usable) {
        retrieveButton->setFocus(); // Enter presses it again
    } else {
        retrieveButton->repaint(); // greyed now: the step's call blocks until it ends
        reopenLink->repaint();
    }
}

void MainWindow::showFamily(const QString &familyCode)
{
    rangePicture->setPixmap(QPixmap(QStringLiteral(":/pictures/famille_%1.png").arg(familyCode)));
    rangePicture->show();
    repaintNow();
}

void MainWindow::follow(QuoteSession::Next next)
{
    if (next == QuoteSession::Next::CloseWindow)
        close();
}
