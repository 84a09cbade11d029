// The module's client and lines-file writer as one program, for the benchmark:
//   bench_module_client service SOAP_ADDRESS SESSION AUTHKEY CODE CLE ARTISAN LINES_FILE
//   bench_module_client bytes RESPONSE_FILE LINES_FILE
//   bench_module_client pdf ADDRESS FILE
//   bench_module_client job SOAP_ADDRESS PDF_FILE [CA_FILE]   (the whole job; prints its ms, the
//     fitter's moments left out)
// Exits 0 when the file was written, 1 with the reason on stderr otherwise.
#include "../../tests/common/TrustedAuthority.h"
#include "ModuleClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

// Each of the fitter's moments in the retrieval (see runWholeJob); the peers' jobs pause as long.
constexpr int fitterMomentMs = 500;

int usage()
{
    std::fputs("usage: bench_module_client service SOAP_ADDRESS SESSION AUTHKEY CODE CLE ARTISAN "
               "LINES_FILE | bytes RESPONSE_FILE LINES_FILE | pdf ADDRESS FILE | job SOAP_ADDRESS "
               "PDF_FILE [CA_FILE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    const QString mode = a.value(1);
    QString error;
    if (mode == u"service" && a.size() == 9) {
        error = fetchQuoteAndWriteLinesFile(a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    } else if (mode == u"bytes" && a.size() == 4) {
        QFile response(a[2]);
        if (!response.open(QIODevice::ReadOnly))
            error = QStringLiteral("cannot read ") + a[2];
        else
            error = readQuoteAndWriteLinesFile(response.readAll(), a[3]);
    } else if (mode == u"pdf" && a.size() == 4) {
        error = downloadPdfToFile(a[2], a[3]);
    } else if (mode == u"job" && (a.size() == 4 || a.size() == 5)) {
        if (a.size() == 5 && !trustCertificateAuthority(a[4]))
            error = QStringLiteral("no certificate in ") + a[4];
        else {
            // The fitter's moments run the event loop, as the module's dialogs do, and are left
            // out of the job's time.
            qint64 momentsMs = 0;
            const auto fitterMoment = [&momentsMs] {
                QElapsedTimer moment;
                moment.start();
                QEventLoop loop;
                QTimer::singleShot(fitterMomentMs, &loop, &QEventLoop::quit);
                loop.exec();
                momentsMs += moment.elapsed();
            };
            QElapsedTimer timer;
            timer.start();
            error = runWholeJob(a[2], a[3], fitterMoment);
            std::printf("%lld\n", static_cast<long long>(timer.elapsed() - momentsMs));
        }
    } else {
        return usage();
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
