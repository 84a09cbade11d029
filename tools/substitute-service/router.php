<?php
// Entry point of the substitute quote service:
//   TAVREL_SUBSTITUTE_STATE=/some/folder php -S 127.0.0.1:PORT router.php
// See README.md for what each path answers.
declare(strict_types=1);

foreach (['State', 'Recorder', 'Fixtures', 'QuonNetService', 'Stream', 'SoapEndpoint', 'Control',
    'Pdf', 'Png', 'Configurator', 'Gateway'] as $unit) {
    require_once __DIR__ . "/lib/$unit.php";
}

$state = State::open();
$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH) ?? '/';
$method = $_SERVER['REQUEST_METHOD'] ?? 'GET';
$body = file_get_contents('php://input');

// Behind the test TLS front the Host header carries the front's port: addresses we hand out
// (soap:address, the PDF) must then use https. A front that says so itself (the benchmark's
// nginx) is believed too.
$host = $_SERVER['HTTP_HOST'] ?? ('127.0.0.1:' . $_SERVER['SERVER_PORT']);
$tlsPort = $state->setting('tls_front_port');
$scheme = (($tlsPort !== '' && str_ends_with($host, ':' . $tlsPort))
    || ($_SERVER['HTTP_X_FORWARDED_PROTO'] ?? '') === 'https') ? 'https' : 'http';
$origin = $scheme . '://' . $host;

if (str_starts_with($path, '/_control/')) {
    Control::handle($state, substr($path, strlen('/_control/')), $body);
    return true;
}

// Every answer announces its length: a client behind the TLS front must not have to wait for
// the connection to close to know the body is complete. Streamed answers send their own.
ob_start();

$operation = ($path === '/api/index.php' && $method === 'POST') ? Recorder::soapOperation($body) : '';
Recorder::record($state, $operation, $body);

switch (true) {
    case $path === '/api/index.php' && $method === 'GET' && isset($_GET['wsdl']):
        SoapEndpoint::serveWsdl($origin);
        break;
    case $path === '/api/index.php' && $method === 'POST':
        SoapEndpoint::handle($state, $origin, $body, $operation);
        break;
    case str_starts_with($path, '/pdf/'):
        Pdf::serve($state, $origin, substr($path, strlen('/pdf/')));
        break;
    case in_array($path, Configurator::PATHS, true):
        Configurator::handle($state, $path, $method);
        break;
    case $path === '/index.php/passerelle':
        Gateway::handle();
        break;
    default:
        http_response_code(404);
        header('Content-Type: text/plain; charset=UTF-8');
        echo "Not found: $path\n";
}
if (!headers_sent()) {
    header('Content-Length: ' . ob_get_length());
}
ob_end_flush();
return true;
