#pragma once

#include <chrono>

// How long the module waits on the network. A link that goes silent fails after `inactivity`
// (no byte in either direction); one that keeps moving, but too slowly to ever finish, fails at
// the overall deadline of its kind. The defaults let a slow but honest link through: a SOAP
// answer of a few megabytes or a PDF of a few tens of megabytes over a poor line. Tests pass
// short values.
struct HttpTimeouts
{
    std::chrono::milliseconds inactivity{60'000};
    std::chrono::milliseconds soapCall{120'000};
    std::chrono::milliseconds pdfDownload{300'000};
};
