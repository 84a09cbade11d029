// A style plugin as someone could plant it in a folder beside the install folder: it claims the
// key of the style the module uses, and says it was loaded by writing "loaded" to the file that
// TAVREL_PLANTED_MARKER names. It makes no style: Qt falls back to a built-in one.

#include <QFile>
#include <QStylePlugin>

namespace {

// Runs as the DLL is loaded, before Qt asks it for anything.
const bool announced = [] {
    const QString marker = qEnvironmentVariable("TAVREL_PLANTED_MARKER");
    QFile file(marker);
    return !marker.isEmpty() && file.open(QIODevice::WriteOnly) && file.write("loaded") == 6;
}();

} // namespace

class PlantedStyle : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "planted_style.json")

public:
    QStyle *create(const QString &) override { return nullptr; }
};

#include "planted_style.moc"
