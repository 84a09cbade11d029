#pragma once

class QNetworkAccessManager;

// Makes network go through the proxy the system is set up with, as the fitter's other programs
// do: on Windows the Internet options (an automatic configuration script included), elsewhere
// the desktop's settings or the http_proxy, https_proxy and no_proxy variables. Without it Qt
// connects directly, which a company network that only lets its proxy out does not allow.
void useSystemProxy(QNetworkAccessManager &network);
