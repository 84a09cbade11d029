#pragma once

#include "ExchangeRecord.h"
#include "HttpTimeouts.h"
#include "SoapRequestWriter.h"
#include "SoapTransport.h"
#include "SoapValue.h"
#include "WSQuonNetPortType.h"

#include <QObject>
#include <QUrl>
#include <memory>

// Our remote-interface proxy for the quote service: each operation becomes one blocking SOAP
// request. Two ways to reach the service:
//  - URL mode: requests go to URL;
//  - WSDL mode (WSDLLocation set): the WSDL is fetched on the first call and requests go to
//    the soap:address of Port in Service. That address is kept for later calls.
// Calls run on the thread that owns the object and need a Q(Core)Application.
class HttpRio : public QObject, public WSQuonNetPortType
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ url WRITE setUrl)
    Q_PROPERTY(QString WSDLLocation READ wsdlLocation WRITE setWsdlLocation)
    Q_PROPERTY(QString Service READ service WRITE setService)
    Q_PROPERTY(QString Port READ port WRITE setPort)

public:
    explicit HttpRio(QObject *parent = nullptr);
    ~HttpRio() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    QString wsdlLocation() const { return m_wsdlLocation; }
    void setWsdlLocation(const QString &location);
    QString service() const { return m_service; }
    void setService(const QString &service);
    QString port() const { return m_port; }
    void setPort(const QString &port);

    // How long each call may take (HttpTimeouts' defaults until set).
    void setTimeouts(const HttpTimeouts &timeouts);
    const HttpTimeouts &timeouts() const;

    // Told of each request once it has ended (the WSDL's, then each call's).
    void setExchangeObserver(ExchangeObserver observer) { this->observer = std::move(observer); }

    // Sends one call and returns the operation's response element. Throws SoapFault when the
    // service answers with a Fault, SoapTransportError for every other failure.
    SoapValue invoke(const QString &operation, const QList<SoapArgument> &arguments);

    void Auth(const QString &code, const QString &authpass, const QString &version,
              QString &session, QString &authkey) override;
    QString InitCde(const QString &session, const QString &authkey, const QString &code,
                    const QString &artisan, const QString &refcdemin, const QString &nonegoce,
                    const QString &enteteperso) override;
    void EditCde(const QString &session, const QString &authkey, const QString &code,
                 QString &devis, const QString &artisan) override;
    QString GetLivraisonDate(const QString &session, const QString &authkey, const QString &code,
                             const QString &devis, const QString &artisan) override;
    QString ValidateDevis(const QString &session, const QString &authkey, const QString &code,
                          const QString &devis, const QString &date,
                          const QString &artisan) override;
    ::devis GetDevisDetail(const QString &session, const QString &authkey, const QString &code,
                           const QString &cle, const QString &artisan) override;
    QString DeleteDevis(const QString &session, const QString &authkey, const QString &code,
                        const QString &cle, const QString &artisan) override;
    QString CopyDevis(const QString &session, const QString &authkey, const QString &code,
                      const QString &cle, const QString &artisan) override;
    QString GoToIdweb(const QString &session, const QString &authkey, const QString &code,
                      const QString &UniqCode) override;
    QString GetPrintUrl(const QString &session, const QString &authkey, const QString &code,
                        const QString &cle, const QString &artisan) override;
    // Opens a connection to the service's address; nothing while that address waits in a WSDL
    // not yet read.
    void openConnectionAhead() override;

private:
    QUrl endpoint();
    QUrl endpointFromWsdl(const HttpOutcome &exchange) const;
    SoapValue answerOf(const QUrl &target, HttpOutcome exchange) const;

    QString m_url;
    QString m_wsdlLocation;
    QString m_service;
    QString m_port;
    QUrl m_wsdlEndpoint; // soap:address read from the WSDL, once fetched
    std::unique_ptr<SoapTransport> transport;
    ExchangeObserver observer;
};
