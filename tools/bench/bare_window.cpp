// A bare Qt Widgets window of the module's size: the start-up reference. With --with-text it
// also shows the module's instruction line and button, so that the cost of drawing text at all
// (the font database, glyphs) can be told apart from the module's own.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(490, 228);
    if (QApplication::arguments().contains(QStringLiteral("--with-text"))) {
        auto *line = new QLabel(QStringLiteral("Une fois votre chiffrage terminé veuillez : "),
                                &window);
        line->setGeometry(19, 142, 239, 13);
        auto *button = new QPushButton(QStringLiteral("Récupérer le devis"), &window);
        button->setGeometry(19, 161, 240, 49);
    }
    window.show();
    return QApplication::exec();
}
