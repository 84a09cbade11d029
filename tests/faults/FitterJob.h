#pragma once

#include "HttpTimeouts.h"
#include "ModuleConfig.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class FaultProxy;
class SubstituteService;

// One whole job as a fitter does it: the host starts the module, the configurator opens in the
// browser, the fitter adds lines there, comes back, presses « Récupérer le devis », answers Yes to
// the PDF, reads where it went, and takes « Réessayer » up to maxRetries times, then « Fermer ».
struct JobPlan
{
    enum class Line { Direct, Plain, Tls }; // Direct: to the service, no proxy, no fault
    static constexpr int maxRetries = 3;

    int number = 0;
    Line line = Line::Direct;
    int content = 0;           // in jobContents()
    int slowOpeningAuthMs = 0; // the service's first Auth takes that long
    quint32 momentSeed = 0;    // draws how long the fitter takes at each of their moments
};

// What the job left: the fitter's dialogs, the host's files, the service's record.
struct JobOutcome
{
    bool opened = false; // the opening ended with the configurator handed to the browser
    bool configuratorRefused = false; // the browser got an address the service refused
    bool windowLeftOpen = false;      // still open after the fitter's last press
    int retryOffers = 0;
    int retriesTaken = 0;
    QStringList messages;
    QStringList unexpectedQuestions;
    // From the start to the end of each step, the fitter's moments left out.
    std::chrono::milliseconds openingTime{0};
    std::chrono::milliseconds retrievalTime{0};
    QByteArray iniBefore;
    QByteArray iniAfter;
    std::optional<QByteArray> linesFile;
    SessionRecord record;
    QMap<QString, QByteArray> pdfFolder; // every file in it, by name
    QStringList received;         // what the service received: SOAP operations, "PDF" for /pdf/
    QStringList receivedAfterEnd; // of which once the run had ended
    QString folder;               // the job's files and journal
};

// Runs jobs against the substitute service, through the proxy unless the job's line is Direct.
class FitterJobs
{
public:
    FitterJobs(SubstituteService &service, FaultProxy *proxy, HttpTimeouts timeouts);

    // Runs the job in folder (made beforehand, empty). Returns false only when the harness
    // itself could not do its part (the service's controls, the proxy); error() says why.
    bool run(const JobPlan &plan, const QString &folder, JobOutcome &outcome);
    QString error() const { return failure; }

private:
    bool prepareService(const JobPlan &plan, const QString &folder, JobOutcome &outcome);
    bool priceInBrowser(const JobPlan &plan, const QString &address, JobOutcome &outcome);
    bool enter(const JobPlan &plan, const QString &phase);
    // The service's requests so far, as JobOutcome::received.
    bool receivedSoFar(QStringList &operations);
    QString serviceAddress(JobPlan::Line line) const;

    SubstituteService &service;
    FaultProxy *proxy;
    HttpTimeouts timeouts;
    QString failure;
};
