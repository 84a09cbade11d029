#include "AtomicFile.h"

#include <QSaveFile>

void replaceFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    const auto failure = [&](const QString &reason) {
        return FileWriteError(
            QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(path, reason));
    };
    // Unbuffered, so that a short write (disk full, file size limit) shows in write()'s count;
    // a buffered QSaveFile commits a truncated file in that case.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit(); // discards the temporary file
        throw failure(QStringLiteral("écriture incomplète (disque plein ?)"));
    }
    if (!file.commit())
        throw failure(file.errorString());
}
