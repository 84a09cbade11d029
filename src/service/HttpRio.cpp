#include "HttpRio.h"

#include "ConnectionPool.h"
#include "HttpFailureText.h"
#include "SoapErrors.h"
#include "SoapResponseReader.h"
#include "WsdlEndpoint.h"

namespace {

QUrl checkedAddress(const QString &address, const QString &what)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty())
        throw SoapTransportError(QStringLiteral("%1 invalide : « %2 »").arg(what, address));
    return url;
}

// How a call may use connections. Repeatable: a repeat creates nothing (at most an unused session
// or web login). next: what the module's run calls soon after it at the same address (Auth opens
// the run or the retrieval, GetPrintUrl comes before the PDF and GetDevisDetail, InitCde and
// EditCde before GoToIdweb), so that its connection is opened while this call is in flight.
struct CallUse
{
    bool repeatable = false;
    NextRequest next = NextRequest::None;
};

CallUse useOf(const QString &operation)
{
    if (operation == u"Auth")
        return {true, NextRequest::Any};
    if (operation == u"InitCde" || operation == u"EditCde")
        return {false, NextRequest::Repeatable};
    if (operation == u"GetPrintUrl")
        return {true, NextRequest::Repeatable};
    if (operation == u"GoToIdweb" || operation == u"GetDevisDetail")
        return {true, NextRequest::None};
    return {}; // the others may create, change or delete a quote
}

} // namespace

HttpRio::HttpRio(QObject *parent) : QObject(parent), transport(std::make_unique<SoapTransport>()) {}

HttpRio::~HttpRio() = default;

void HttpRio::setTimeouts(const HttpTimeouts &timeouts)
{
    transport->setTimeouts(timeouts);
}

const HttpTimeouts &HttpRio::timeouts() const
{
    return transport->timeouts();
}

void HttpRio::setWsdlLocation(const QString &location)
{
    m_wsdlLocation = location;
    m_wsdlEndpoint.clear();
}

void HttpRio::setService(const QString &service)
{
    m_service = service;
    m_wsdlEndpoint.clear();
}

void HttpRio::setPort(const QString &port)
{
    m_port = port;
    m_wsdlEndpoint.clear();
}

QUrl HttpRio::endpoint()
{
    if (m_wsdlLocation.isEmpty()) {
        if (m_url.isEmpty())
            throw SoapTransportError(QStringLiteral("Aucune adresse du service n'est définie"));
        return checkedAddress(m_url, QStringLiteral("Adresse du service"));
    }
    if (m_wsdlEndpoint.isEmpty()) {
        const QUrl location = checkedAddress(m_wsdlLocation, QStringLiteral("Adresse du WSDL"));
        const HttpOutcome exchange = transport->get(location, NextRequest::Any);
        m_wsdlEndpoint = judgedAndTold(exchangeRecord(QStringLiteral("WSDL"), location, exchange),
                                       observer, [&] { return endpointFromWsdl(exchange); });
    }
    return m_wsdlEndpoint;
}

void HttpRio::openConnectionAhead()
{
    const QUrl known = m_wsdlLocation.isEmpty() ? QUrl(m_url, QUrl::StrictMode) : m_wsdlEndpoint;
    ConnectionPool::instance().preOpen(known); // an address that is not http(s) is left alone
}

QUrl HttpRio::endpointFromWsdl(const HttpOutcome &exchange) const
{
    if (exchange.failed() || !exchange.isSuccess())
        throw SoapTransportError(QStringLiteral("Lecture du WSDL impossible : %1")
                                     .arg(exchange.failed() ? describeHttpFailure(exchange)
                                                            : describeHttpStatus(exchange)),
                                 exchange.mayPass());
    if (m_service.isEmpty() || m_port.isEmpty())
        throw SoapTransportError(
            QStringLiteral("Service ou port du WSDL non défini (service « %1 », port « %2 »)")
                .arg(m_service, m_port));
    return soapAddressFromWsdl(exchange.body, m_service, m_port);
}

SoapValue HttpRio::invoke(const QString &operation, const QList<SoapArgument> &arguments)
{
    const QUrl target = endpoint();
    const QByteArray request = writeSoapRequest(operation, arguments);
    const CallUse use = useOf(operation);
    HttpOutcome exchange =
        transport->post(target, request, soapActionFor(operation), use.repeatable, use.next);
    const ExchangeRecord record = exchangeRecord(operation, target, exchange);
    return judgedAndTold(record, observer, [&] { return answerOf(target, std::move(exchange)); });
}

SoapValue HttpRio::answerOf(const QUrl &target, HttpOutcome exchange) const
{
    if (exchange.failed())
        throw SoapTransportError(describeHttpFailure(exchange), exchange.mayPass());

    // A Fault is the service's own answer whatever the HTTP status that carries it.
    const SoapReadResult read = readSoapResponse(std::move(exchange.body));
    if (read.kind == SoapReadResult::Kind::Fault)
        throw SoapFault(read.text);
    if (!exchange.isSuccess())
        throw SoapTransportError(describeHttpStatus(exchange), exchange.mayPass());
    if (read.kind == SoapReadResult::Kind::Unreadable)
        throw SoapTransportError(
            QStringLiteral("Réponse illisible de %1 : %2").arg(target.toString(), read.text));
    return read.response;
}
