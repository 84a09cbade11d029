// Any bytes as a SOAP response body: the reader must answer result, fault or unreadable, and
// never crash, hang, leak or read out of bounds. A result is walked whole, as the operations
// do when they take it apart, and every value goes to the host's code page the way the lines
// file takes it, which must give what the way through UTF-16 gives.
#include "AnsiCodePage.h"
#include "SoapResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void walk(const SoapValue &root)
{
    std::vector<SoapValue> pending{root};
    qsizetype characters = 0;
    while (!pending.empty()) {
        const SoapValue value = pending.back();
        pending.pop_back();
        const QByteArray text = value.utf8Text();
        QByteArray hostBytes;
        appendWindows1252(hostBytes, QUtf8StringView(text));
        if (hostBytes != toWindows1252(value.text()))
            std::abort();
        characters += value.name().size() + text.size() + (value.isNil() ? 1 : 0);
        for (const SoapValue &child : value.children())
            pending.push_back(child);
    }
    // Keeps the walk from being optimised away.
    if (characters < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const SoapReadResult result = readSoapResponse(body);
    switch (result.kind) {
    case SoapReadResult::Kind::Result:
        walk(result.response);
        break;
    case SoapReadResult::Kind::Unreadable:
        // Every refusal says why: the fitter is shown this text.
        if (result.text.isEmpty())
            std::abort();
        break;
    case SoapReadResult::Kind::Fault:
        break;
    }
    return 0;
}
