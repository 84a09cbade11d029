#include "PdfDownload.h"

#include "AtomicFile.h"
#include "BlockingHttp.h"
#include "HttpFailureText.h"
#include "SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkCookieJar>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <memory>
#include <system_error>

namespace {

QString downloadFailure(const QString &reason)
{
    return QStringLiteral("Téléchargement du PDF impossible : ") + reason;
}

bool isFetchable(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

QString refusedAddress(const QString &address)
{
    return QStringLiteral("adresse refusée « %1 » (seules les adresses http et https sont "
                          "téléchargées)")
        .arg(address);
}

// Today's request headers, as the PDF server has always received them.
QNetworkRequest pdfRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Cache-Control", "max-age=0, must-revalidate, private");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    // Accept-Encoding is left to Qt: it asks for the encodings it can decode and decodes them,
    // so the file receives the PDF's own bytes. Set by hand, Qt would hand back the compressed
    // body.
    return request;
}

// Why a file could not be written in folder, in French when the module can tell.
QString writeProblem(const QString &folder, const QFileDevice &file)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("le dossier %1 n'existe plus").arg(QDir::toNativeSeparators(folder));
    if (!info.isWritable())
        return QStringLiteral("accès refusé au dossier %1").arg(QDir::toNativeSeparators(folder));
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < 1024 * 1024)
        return QStringLiteral("disque plein (%1)")
            .arg(QDir::toNativeSeparators(storage.rootPath()));
    return QStringLiteral("écriture dans le dossier %1 impossible (%2)")
        .arg(QDir::toNativeSeparators(folder), file.errorString());
}

// The body of the answer being received, in a temporary file beside its final place. Until it
// is committed, destroying it removes it.
class PartFile
{
public:
    explicit PartFile(const QString &folder)
        : folder(folder), file(std::make_unique<QTemporaryFile>(
                              QDir(folder).filePath(QStringLiteral("TAVREL_XXXXXX.pdf.part"))))
    {
        if (!file->open())
            throw PdfDownloadError(downloadFailure(writeProblem(folder, *file)));
    }

    bool append(const QByteArray &piece)
    {
        if (file->write(piece) == piece.size())
            return true;
        problem = writeProblem(folder, *file);
        return false;
    }

    // A redirect's body is not the PDF.
    void clear()
    {
        if (!file->resize(0) || !file->seek(0))
            throw PdfDownloadError(downloadFailure(writeProblem(folder, *file)));
    }

    QString failure() const { return problem; }

    // Moves the complete file to path in one step, replacing a file of that name (which
    // QFile::rename refuses to do). The file is closed for good first: QTemporaryFile::close()
    // keeps its handle, and Windows renames no open file.
    void commit(const QString &path)
    {
        if (!file->flush())
            throw PdfDownloadError(downloadFailure(writeProblem(folder, *file)));
        // A temporary file is private to its owner; the PDF gets the usual rights of a saved
        // file, as it had when written directly.
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QString partPath = file->fileName();
        file->setAutoRemove(false);
        file.reset();
        const std::error_code error = moveFileOver(partPath, path);
        if (error) {
            QFile::remove(partPath);
            const QString reason =
                error == std::errc::permission_denied || isFileInUse(error)
                    ? QStringLiteral("accès refusé (fichier en lecture seule ou ouvert par un "
                                     "autre programme)")
                    : QString::fromLocal8Bit(error.message());
            throw PdfDownloadError(QStringLiteral("Enregistrement du PDF impossible sous %1 : %2")
                                       .arg(QDir::toNativeSeparators(path), reason));
        }
    }

private:
    QString folder;
    std::unique_ptr<QTemporaryFile> file;
    QString problem;
};

// Throws, with the text the fitter reads, unless the answer is the PDF or a redirect to follow.
void checkAnswer(HttpOutcome &outcome, const QUrl &url, const QString &address, int redirects,
                 const HttpTimeouts &timeouts, const PartFile &part)
{
    switch (outcome.failure) {
    case HttpFailure::None:
        break;
    case HttpFailure::SinkRefused:
        throw PdfDownloadError(downloadFailure(part.failure()));
    case HttpFailure::TooLarge:
        throw PdfDownloadError(downloadFailure(
            QStringLiteral("le fichier envoyé par %1 dépasse la taille admise de %2 Mo")
                .arg(url.toString())
                .arg(PdfLimits::maxBytes / (1024 * 1024))));
    case HttpFailure::DeadlineExceeded:
        outcome.expiredAfter = timeouts.pdfDownload; // the whole chain's limit ran out
        [[fallthrough]];
    default:
        throw PdfDownloadError(downloadFailure(describeHttpFailure(outcome)), outcome.mayPass());
    }

    if (outcome.isRedirect()) {
        const QUrl next = url.resolved(QUrl::fromEncoded(outcome.location));
        if (!isFetchable(next))
            throw PdfDownloadError(
                downloadFailure(QStringLiteral("%1 redirige vers une %2")
                                    .arg(url.toString(), refusedAddress(next.toString()))));
        if (redirects == PdfLimits::maxRedirects)
            throw PdfDownloadError(
                downloadFailure(QStringLiteral("plus de %1 redirections depuis %2")
                                    .arg(PdfLimits::maxRedirects)
                                    .arg(address)));
        return;
    }
    if (!outcome.isSuccess())
        throw PdfDownloadError(downloadFailure(describeHttpStatus(outcome)), outcome.mayPass());
}

} // namespace

QString downloadPdf(const QString &address, const QString &folder,
                    const std::function<QString()> &fileName, const HttpTimeouts &timeouts,
                    const ExchangeObserver &observer)
{
    QUrl url(address);
    if (!isFetchable(url))
        throw PdfDownloadError(downloadFailure(refusedAddress(address)));

    QNetworkCookieJar cookies; // carried along the redirects
    PartFile part(folder);
    const QDeadlineTimer deadline(timeouts.pdfDownload);
    for (int redirects = 0;; ++redirects) {
        HttpCall call;
        call.request = pdfRequest(url);
        call.inactivity = timeouts.inactivity;
        call.deadline = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1));
        call.maxBodyBytes = PdfLimits::maxBytes;
        call.sink = [&part](const QByteArray &piece) {
            return part.append(piece);
        };
        call.repeatable = true;
        HttpOutcome outcome = runBlocking(call, &cookies);
        judgedAndTold(exchangeRecord(QStringLiteral("PDF"), url, outcome), observer,
                      [&] { checkAnswer(outcome, url, address, redirects, timeouts, part); });
        if (outcome.isRedirect()) {
            part.clear();
            url = url.resolved(QUrl::fromEncoded(outcome.location));
            continue;
        }
        break;
    }

    const QString path = QDir(folder).filePath(fileName());
    part.commit(path);
    return path;
}
