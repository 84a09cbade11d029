#include "TFrmNavig.h"

#include "DecodeAccentEntities.h"
#include "FamilyTable.h"
#include "ModuleConfig.h"
#include "ModuleVersion.h"
#include "VersionCheck.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

QFont windowFont(bool bold)
{
    // The window was drawn for "MS Sans Serif"; where it is missing, a font of the same
    // metrics keeps the texts inside their frames.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

} // namespace

TFrmNavig::TFrmNavig(NavigatorEnvironment environment, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      environment(std::move(environment))
{
    Q_INIT_RESOURCE(pictures);

    setObjectName(QStringLiteral("FrmNavig"));
    setFixedSize(490, 228);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(windowFont(false));

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(19, 16, 239, 81);
    imgLogo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.png"))
                           .scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    Label1 = new QLabel(QStringLiteral("Une fois votre chiffrage terminé veuillez : "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(19, 142, 239, 13);
    Label1->setFont(windowFont(true));
    // The line sizes itself to its text, so no word is cut where the font is wider.
    Label1->resize(std::max(239, Label1->sizeHint().width()), 13);

    btnRecuperer = new QPushButton(QStringLiteral("Récupérer le devis"), this);
    btnRecuperer->setObjectName(QStringLiteral("btnRecuperer"));
    btnRecuperer->setGeometry(19, 161, 240, 49);
    btnRecuperer->setAutoDefault(true); // Enter presses the focused button, as Space does
    btnRecuperer->setDefault(true);
    btnRecuperer->setFocus();
    connect(btnRecuperer, &QPushButton::clicked, this, &TFrmNavig::btnRecupererClick);

    for (const FamilyRow &row : FamilyTable()) {
        auto *picture = new QLabel(this);
        picture->setObjectName(row.picture);
        picture->setGeometry(280, 16, 190, 190);
        picture->setScaledContents(true);
        picture->setPixmap(QPixmap(QStringLiteral(":/pictures/famille_%1.png").arg(row.code)));
        picture->hide();
        rangePictures << picture;
    }

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    setWindowTitle(QStringLiteral("Configurateur Tavrel - Version ") + ModuleVersion +
                   QStringLiteral(".") + ModuleRevision + QStringLiteral(" du ") + ModuleDate);

    SessionFailed = false;
    SessionState = NoSession;
    ConfiguratorUrl.clear();
    QuoteKey.clear();
    ArtisanCode.clear();
    GatewayUrl.clear();
    UniqKey.clear();
    AuthPass.clear();
    ServiceProxy.reset();
}

TFrmNavig::~TFrmNavig() = default;

bool TFrmNavig::event(QEvent *event)
{
    // Qt reports an activation each time the user comes back from the browser or a message
    // box; the session is opened once, on the first one, after the event has been handled.
    if (event->type() == QEvent::WindowActivate && !activationSeen) {
        activationSeen = true;
        QMetaObject::invokeMethod(this, &TFrmNavig::openSessionOnFirstActivation,
                                  Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TFrmNavig::openSessionOnFirstActivation()
{
    if (!sessionOpeningStarted)
        FormActivate();
}

bool TFrmNavig::ReadModuleConfig(const QString &path)
{
    return ::ReadModuleConfig(*this, path, environment.showMessage);
}

bool TFrmNavig::checkVersion()
{
    const auto message = versionMismatchMessage(HostVersion);
    if (!message)
        return true;
    environment.showMessage(*message);
    close();
    return false;
}
