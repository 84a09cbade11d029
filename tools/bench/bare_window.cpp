// A bare Qt Widgets window of the module's size: the start-up reference.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(490, 228);
    window.show();
    return QApplication::exec();
}
