// The quote's PDF fetched into its folder: the bytes the server sent, under the name asked at the
// end, each address once, and every way a server can fail it ending in a French message with no
// file left behind.
#include "../common/FileSizeLimit.h"
#include "../common/HeldFile.h"
#include "../common/TestFiles.h"
#include "LocalHttp.h"
#include "PdfDownload.h"
#include "ScriptedHttpServer.h"
#include "SubstituteService.h"
#include "TlsFront.h"
#include "WSQuonNetPortType.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <psapi.h>
#include <qt_windows.h>

#include <atomic>
#include <thread>
#endif

using namespace std::chrono_literals;

namespace {

const QString finalName = QStringLiteral("TAVREL_07022024_14-38-40.pdf");

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

#ifdef Q_OS_WIN

// How far this process's working set grew while the object lived, in kB. Windows keeps a peak
// figure that nothing can reset, so the working set is sampled instead, often enough for any
// buffer of megabytes to show.
class MemoryGrowth
{
public:
    MemoryGrowth()
        : start(workingSetKb()), peak(start), sampler([this] {
              while (!stopped) {
                  const qint64 now = workingSetKb();
                  if (now > peak)
                      peak = now;
                  Sleep(1);
              }
          })
    {}
    ~MemoryGrowth() { stop(); }
    bool isMeasured() const { return start >= 0; }
    qint64 grownKb()
    {
        stop();
        return peak - start;
    }

private:
    static qint64 workingSetKb()
    {
        PROCESS_MEMORY_COUNTERS counters{};
        if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
            return -1;
        return qint64(counters.WorkingSetSize / 1024);
    }
    void stop()
    {
        stopped = true;
        if (sampler.joinable())
            sampler.join();
    }

    const qint64 start;
    std::atomic<qint64> peak;
    std::atomic<bool> stopped{false};
    std::thread sampler;
};

#else

// How far this process's peak resident memory grew while the object lived, in kB: the kernel's
// peak figure, reset when the object is made.
class MemoryGrowth
{
public:
    MemoryGrowth() : start(resetPeak() ? peakKb() : -1) {}
    bool isMeasured() const { return start >= 0; }
    qint64 grownKb() const { return peakKb() - start; }

private:
    static qint64 peakKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB"))
                .match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    static bool resetPeak()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }

    const qint64 start;
};

#endif

} // namespace

// How the server (or the address) fails the download.
enum class Hostile {
    NotFound,
    AddressOfAnotherScheme,
    RedirectToAnotherScheme,
    RedirectLoop,
    EndlessBody,
    AnnouncedTooLarge,
    Dribbling,
    Silent,
    DroppedAfterRequest,
    DiskFull,
};

class TestPdfDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void savesThePdfAsTheServerSendsIt_data();
    void savesThePdfAsTheServerSendsIt();
    void replacesAFileOfTheSameName_data();
    void replacesAFileOfTheSameName();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void unsavablePdfLeavesNoPart();
    void eachAddressOfARedirectChainIsFetchedOnce();
    void bigPdfIsStreamedToDisk();

private:
    // Opens a quote on the substitute service; returns its PDF address.
    QString pdfAddress();

    SubstituteService service;
    std::unique_ptr<QTemporaryDir> folder;
};

void TestPdfDownload::initTestCase()
{
    QVERIFY2(service.start(), qPrintable(service.errorString()));
}

void TestPdfDownload::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY2(service.reset(), qPrintable(service.errorString()));
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
}

QString TestPdfDownload::pdfAddress()
{
    const ligne line{"Façade chêne", {}, {}, {}, "120.50", "2", {}, "241.00"};
    const QString cle = service.seedQuote({line});
    return cle.isEmpty() ? QString()
                         : service.baseUrl().toString() + QStringLiteral("/pdf/") + cle +
                               QStringLiteral(".pdf");
}

void TestPdfDownload::savesThePdfAsTheServerSendsIt_data()
{
    QTest::addColumn<PdfMode>("mode");
    QTest::newRow("plain") << PdfMode::Normal;
    QTest::newRow("gzip_encoded_saved_decoded") << PdfMode::Gzip;
    QTest::newRow("redirect_whose_target_needs_its_cookie") << PdfMode::Redirect;
}

void TestPdfDownload::savesThePdfAsTheServerSendsIt()
{
    QFETCH(PdfMode, mode);
    const QString address = pdfAddress();
    const QByteArray expected = localHttp(QUrl(address)).body;
    QVERIFY(expected.startsWith("%PDF-"));
    QVERIFY(service.setPdfMode(mode));

    int asked = 0;
    const QString path = downloadPdf(
        address, folder->path(),
        [&] {
            ++asked;
            return finalName;
        },
        HttpTimeouts());

    QCOMPARE(asked, 1);
    QCOMPARE(path, QDir(folder->path()).filePath(finalName));
    QCOMPARE(readBytes(path), expected);
    // Readable by others as any file saved there, not private like a temporary file.
    QVERIFY(QFileInfo(path).permission(QFileDevice::ReadOther));
    QCOMPARE(filesIn(folder->path()), QStringList{finalName});
}

void TestPdfDownload::replacesAFileOfTheSameName_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::addColumn<QString>("reason"); // empty where the file is replaced

    QTest::newRow("closed_file") << false << QString();
    // A viewer still shows the older PDF and holds it open without delete sharing: Windows
    // renames nothing over it, and the older PDF stays whole. Elsewhere the replace goes
    // through and the viewer keeps its own copy.
#ifdef Q_OS_WIN
    QTest::newRow("open_in_a_viewer_is_kept_and_told")
        << true << "accès refusé (fichier en lecture seule ou ouvert par un autre programme)";
#else
    QTest::newRow("open_in_a_viewer_is_replaced") << true << QString();
#endif
}

void TestPdfDownload::replacesAFileOfTheSameName()
{
    QFETCH(bool, heldOpen);
    QFETCH(QString, reason);
    const QString address = pdfAddress();
    const QString path = QDir(folder->path()).filePath(finalName);
    writeBytes(path, "an older PDF of the same second");
    std::optional<HeldFile> viewer;
    if (heldOpen) {
        viewer.emplace(path, HeldFile::ReadWriteSharing);
        QVERIFY(viewer->isOpen());
    }
    try {
        QCOMPARE(downloadPdf(
                     address, folder->path(), [] { return finalName; }, HttpTimeouts()),
                 path);
        QVERIFY2(reason.isEmpty(), "the PDF was saved");
        QVERIFY(readBytes(path).startsWith("%PDF-"));
    } catch (const PdfDownloadError &e) {
        QCOMPARE(e.message(), QStringLiteral("Enregistrement du PDF impossible sous %1 : %2")
                                  .arg(QDir::toNativeSeparators(path), reason));
        QCOMPARE(readBytes(path), QByteArray("an older PDF of the same second"));
    }
    QCOMPARE(filesIn(folder->path()), QStringList{finalName});
}

void TestPdfDownload::failuresLeaveNoFile_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<QString>("target"); // an address, a redirect's Location, or empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("not_found") << Hostile::NotFound << QString()
                               << QStringLiteral("Erreur HTTP 404 Not Found de http://127.0.0.1:");
    QTest::newRow("file_address") << Hostile::AddressOfAnotherScheme
                                  << QStringLiteral("file:///etc/passwd")
                                  << QStringLiteral(
                                         "adresse refusée « file:///etc/passwd » (seules "
                                         "les adresses http et https sont téléchargées)");
    QTest::newRow("data_address") << Hostile::AddressOfAnotherScheme
                                  << QStringLiteral("data:application/pdf;base64,JVBERi0xLjQK")
                                  << QStringLiteral("adresse refusée « data:application/pdf");
    QTest::newRow("redirect_to_file")
        << Hostile::RedirectToAnotherScheme << QStringLiteral("file:///etc/passwd")
        << QStringLiteral("redirige vers une adresse refusée « file:///etc/passwd »");
    QTest::newRow("redirect_to_data")
        << Hostile::RedirectToAnotherScheme << QStringLiteral("data:text/plain,secret")
        << QStringLiteral("redirige vers une adresse refusée « data:text/plain,secret »");
    QTest::newRow("redirect_loop") << Hostile::RedirectLoop << QString()
                                   << QStringLiteral("plus de 10 redirections depuis http://");
    QTest::newRow("endless_body") << Hostile::EndlessBody << QString()
                                  << QStringLiteral("dépasse la taille admise de 200 Mo");
    QTest::newRow("announced_beyond_size_limit")
        << Hostile::AnnouncedTooLarge << QString()
        << QStringLiteral("dépasse la taille admise de 200 Mo");
    QTest::newRow("dribbling_past_the_download_deadline")
        << Hostile::Dribbling << QString()
        << QStringLiteral("toujours incomplète au bout de 1 s : échange abandonné");
    QTest::newRow("silent_after_its_headers")
        << Hostile::Silent << QString() << QStringLiteral("Aucune réponse de l'hôte 127.0.0.1:");
    QTest::newRow("connection_dropped_after_the_request")
        << Hostile::DroppedAfterRequest << QString()
        << QStringLiteral("Connexion fermée par l'hôte 127.0.0.1:");
    QTest::newRow("disk_full") << Hostile::DiskFull << QString()
                               << QStringLiteral("écriture dans le dossier");
}

void TestPdfDownload::failuresLeaveNoFile()
{
    QFETCH(Hostile, hostile);
    QFETCH(QString, target);
    QFETCH(QString, reason);

    // The PDF of the same second saved before stays as it was.
    const QString older = QDir(folder->path()).filePath(finalName);
    writeBytes(older, "an older PDF of the same second");
    QString address = pdfAddress();
    HttpTimeouts timeouts;
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    std::unique_ptr<FileSizeLimit> fullDisk;
    switch (hostile) {
    case Hostile::NotFound:
        QVERIFY(service.setPdfMode(PdfMode::Missing));
        break;
    case Hostile::AddressOfAnotherScheme:
        address = target;
        break;
    case Hostile::RedirectToAnotherScheme:
        QVERIFY(service.setPdfRedirectTo(target.toUtf8()));
        break;
    case Hostile::RedirectLoop:
        server.script("/boucle.pdf", ScriptedAnswer::redirect(302, "/boucle.pdf"));
        address = server.url(QStringLiteral("/boucle.pdf")).toString();
        break;
    case Hostile::EndlessBody:
        QVERIFY(service.setPdfEndless());
        break;
    case Hostile::AnnouncedTooLarge:
        QVERIFY(service.setPdfHuge(300));
        break;
    case Hostile::Dribbling:
        // Bytes keep coming (the inactivity time-out never fires), too slowly to ever finish.
        timeouts.inactivity = 500ms;
        timeouts.pdfDownload = 1s;
        QVERIFY(service.setPdfDribble(20));
        break;
    case Hostile::Silent:
        timeouts.inactivity = 300ms;
        server.scriptAll(ScriptedAnswer::dribble("Content-Type: application/pdf\r\n", 10, 60'000));
        address = server.url(QStringLiteral("/DV1.pdf")).toString();
        break;
    case Hostile::DroppedAfterRequest:
        server.scriptAll(ScriptedAnswer::dropAfterRequest());
        address = server.url(QStringLiteral("/DV1.pdf")).toString();
        break;
    case Hostile::DiskFull:
        QVERIFY(service.setPdfHuge(4));
        fullDisk = std::make_unique<FileSizeLimit>(1024 * 1024);
        break;
    }

    bool asked = false;
    try {
        downloadPdf(
            address, folder->path(),
            [&] {
                asked = true;
                return finalName;
            },
            timeouts);
        QFAIL("the download succeeded");
    } catch (const PdfDownloadError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Téléchargement du PDF impossible : ")) &&
                     e.message().contains(reason),
                 qPrintable(e.message()));
    }
    fullDisk.reset();
    QVERIFY(!asked);
    QCOMPARE(filesIn(folder->path()), QStringList{finalName});
    QCOMPARE(readBytes(older), QByteArray("an older PDF of the same second"));
    // Lost before any byte of its answer, the PDF's request (safe to repeat) goes once more on a
    // new connection, and only once.
    if (hostile == Hostile::DroppedAfterRequest)
        QCOMPARE(server.requests().size(), 2);
    if (hostile == Hostile::Silent)
        QCOMPARE(server.requests().size(), 1); // a time-out is not sent again
}

void TestPdfDownload::unsavablePdfLeavesNoPart()
{
    // The final name is taken by a folder: the complete download cannot be put in its place.
    const QString address = pdfAddress();
    QVERIFY(QDir(folder->path()).mkdir(finalName));
    try {
        downloadPdf(
            address, folder->path(), [] { return finalName; }, HttpTimeouts());
        QFAIL("the PDF was saved");
    } catch (const PdfDownloadError &e) {
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Enregistrement du PDF impossible sous ") +
                     QDir::toNativeSeparators(QDir(folder->path()).filePath(finalName))),
                 qPrintable(e.message()));
    }
    QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{finalName});
}

void TestPdfDownload::eachAddressOfARedirectChainIsFetchedOnce()
{
    // A print address may be good for one download only. Qt's own redirect following, over TLS
    // with a kept-alive connection, sent the first address twice in about half the runs; the
    // redirects are followed by hand since, and this chain of three must show each address once.
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    TlsFront front;
    QVERIFY2(front.start(server.port()), qPrintable(front.errorString()));
    QVERIFY(trustCertificateAuthority(front.caCertificatePath()));
    const QByteArray origin = front.origin().toEncoded();
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(20'000, '%') + "\n%%EOF\n";
    server.script("/imprimer", ScriptedAnswer::redirect(302, origin + "/passage",
                                                        "Set-Cookie: jeton=42; Path=/\r\n"));
    server.script("/passage", ScriptedAnswer::redirect(303, "/devis.pdf"));
    server.script("/devis.pdf",
                  ScriptedAnswer::respond(200, "Content-Type: application/pdf\r\n", pdf));

    const int runs = 20;
    for (int run = 0; run < runs; ++run) {
        const QString path = downloadPdf(
            QString::fromLatin1(origin + "/imprimer"), folder->path(), [] { return finalName; },
            HttpTimeouts());
        QCOMPARE(readBytes(path), pdf);
    }
    QCOMPARE(server.requestsFor("/imprimer"), runs);
    QCOMPARE(server.requestsFor("/passage"), runs);
    QCOMPARE(server.requestsFor("/devis.pdf"), runs);
    QCOMPARE(server.requests().last().header("Cookie"), QByteArray("jeton=42"));
}

void TestPdfDownload::bigPdfIsStreamedToDisk()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps freed buffers in quarantine: the peak memory says nothing here");
#endif
    const QString address = pdfAddress();
    const int megabytes = 150;
    QVERIFY(service.setPdfHuge(megabytes));
    MemoryGrowth memory;
    if (!memory.isMeasured())
        QSKIP("this system does not let a process measure its peak memory");
    const QString path = downloadPdf(
        address, folder->path(), [] { return finalName; }, HttpTimeouts());
    const qint64 grown = memory.grownKb();
    QVERIFY(QFileInfo(path).size() > qint64(megabytes) * 1024 * 1024);
    QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grown)));
}

QTEST_GUILESS_MAIN(TestPdfDownload)
#include "tst_pdfdownload.moc"
