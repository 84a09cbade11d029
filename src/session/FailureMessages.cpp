/*
 * Builds the French texts shown to the fitter when a step fails: failureMessage picks a heading
 * for each FailedStep and puts some of the sent values before the reason. reasonOf turns a caught
 * exception into that reason, and shortened cuts any text before it is shown. The last two
 * functions fill in fixed sentences.
 */
#include "FailureMessages.h"

#include "ModuleError.h"

#include <new>

namespace {

// A message box taller than the screen cannot be read nor dismissed comfortably; and a
// 20 MB text froze the window for over a minute.
constexpr qsizetype maxShownCharacters = 4000;

QString function(const char *operation)
{
    return QStringLiteral("Erreur Exception sur la fonction %1 : ").arg(QLatin1String(operation));
}

// Four labelled values, each on its own line after a line feed and a blank; InitCde and EditCde
// put them between the heading and the reason.
QString orderValues(const SentValues &sent)
{
    return QStringLiteral("\n Session = ") + sent.session + QStringLiteral("\n Authkey = ") +
           sent.authKey + QStringLiteral("\n Code = ") + sent.userId +
           QStringLiteral("\n Artisan = ") + sent.artisanCode;
}

} // namespace

QString failureMessage(FailedStep step, const SentValues &sent, const QString &reason,
                       const QString &pendingFault)
{
    const QString gap = QStringLiteral("\n\n");
    switch (step) {
    case FailedStep::ServiceProxy:
        // No blank between the colon and the reason.
        return QStringLiteral("Erreur Exception sur la fonction GetWSQuonNetPortType :") + reason;
    case FailedStep::OpeningAuth:
        return function("Auth") + reason;
    case FailedStep::InitCde:
        return function("InitCde") + QStringLiteral("\n") + orderValues(sent) + gap + reason;
    case FailedStep::EditCde:
        return function("EditCde") + QStringLiteral("\n") + orderValues(sent) +
               QStringLiteral("\n Devis = ") + sent.quoteKey + gap + reason;
    case FailedStep::GoToIdweb:
        return function("GoToIdweb") + gap + reason;
    // Unlike the opening Auth, whose message holds only the reason, this one lists the values
    // sent, the password included.
    case FailedStep::RetrievalAuth:
        return function("Auth") + QStringLiteral("\n") + QStringLiteral("\n Code = ") +
               sent.userId + QStringLiteral("\n Authpass = ") + sent.authPass +
               QStringLiteral("\n Session = ") + sent.session + QStringLiteral("\n Authkey = ") +
               sent.authKey + gap + reason;
    // Retrieval has no heading of its own: pendingFault leads, and it is empty unless a refused
    // Auth came before.
    case FailedStep::Retrieval:
        return pendingFault + gap + reason;
    }
    // Reached only for a value outside the enum, since every listed step returns above.
    return reason;
}

QString reasonOf(const std::exception &error)
{
    // Tested in this order: module errors first, then out-of-memory, then any other exception with
    // its what() text read in the local encoding.
    if (const auto *ours = dynamic_cast<const ModuleError *>(&error))
        return ours->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Mémoire insuffisante pour traiter la réponse.");
    return QStringLiteral("Erreur inattendue (%1).").arg(QString::fromLocal8Bit(error.what()));
}

QString shortened(const QString &message)
{
    if (message.size() <= maxShownCharacters)
        return message;
    qsizetype kept = maxShownCharacters;
    // Example: a 4,001-character message whose 4,000th character is a high surrogate keeps 3,999,
    // and the mark says 2 more are not shown.
    if (message.at(kept - 1).isHighSurrogate())
        --kept; // never half a character
    return message.left(kept) +
           QStringLiteral("\n[… message tronqué : %1 caractères de plus ne sont pas affichés]")
               .arg(message.size() - kept);
}

QString browserNotOpenedMessage(const QString &reason, const QString &address)
{
    return QStringLiteral("Le configurateur Tavrel n'a pas pu être ouvert dans votre navigateur "
                          "(%1).\n\nCopiez cette adresse dans votre navigateur pour faire votre "
                          "chiffrage, ou cliquez sur « Rouvrir le configurateur » pour réessayer :"
                          "\n%2")
        .arg(reason, address);
}

QString valuesNotStoredMessage(const QStringList &keys)
{
    return QStringLiteral("Le service Tavrel a renvoyé une valeur contenant un saut de ligne ou un "
                          "caractère nul pour %1 : elle n'a pas été enregistrée dans le fichier "
                          "config Tavrel. Le devis a bien été récupéré.")
        .arg(keys.join(QStringLiteral(", ")));
}
