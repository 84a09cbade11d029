#pragma once

#include "FaultProxy.h"
#include "FitterJob.h"

#include <QStringList>

// What a job must keep whatever the line did to it, checked from the service's record and the
// files the job left; each broken invariant is said in one line:
//  - no call that creates something (InitCde, EditCde) reached the service twice;
//    nothing reached it once the run had ended;
//  - the lines file is absent or byte for byte the one a fault-free job of the same content
//    wrote; every file in the PDF folder is a whole PDF;
//  - the INI is whole: untouched when the opening failed, otherwise every byte outside its
//    Session section as before, and that section holding the run's record beside the host's
//    own keys;
//  - neither step outlived its deadlines: the calls' time-outs, once per attempt;
//  - a job whose faults all fell on the retrieval wrote the right lines file, unless the fitter
//    ran out of « Réessayer »; none was asked a question it did not expect.
QStringList brokenInvariants(const JobOutcome &outcome, const QByteArray &faultFreeLines,
                             const QList<ConnectionFate> &fates, const HttpTimeouts &timeouts);

// The longest each step may take, the fitter's moments left out.
std::chrono::milliseconds openingBound(const HttpTimeouts &timeouts);
std::chrono::milliseconds retrievalAttemptBound(const HttpTimeouts &timeouts);
