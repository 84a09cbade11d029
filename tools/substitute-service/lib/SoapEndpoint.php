<?php
// /api/index.php: the WSDL on GET ?wsdl, SOAP calls on POST. Before a call reaches the
// SoapServer, a pending injection for its operation (set through the control interface) may
// replace or disturb the answer.
declare(strict_types=1);

final class SoapEndpoint
{
    public const WSDL = __DIR__ . '/../WSQuonNet.wsdl';

    public static function serveWsdl(string $origin): void
    {
        header('Content-Type: text/xml; charset=UTF-8');
        echo str_replace('__SOAP_ADDRESS__', htmlspecialchars($origin . '/api/index.php'),
            file_get_contents(self::WSDL));
    }

    public static function handle(State $state, string $origin, string $body, string $operation): void
    {
        $injection = $state->takeInjection($operation);
        $kind = $injection['kind'] ?? '';
        if ($kind === 'delay') {
            usleep(1000 * (int)$injection['delay_ms']);
        }
        if ($kind === 'http500') {
            http_response_code(500);
            header('Content-Type: text/html; charset=UTF-8');
            echo "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
                . "<body><h1>Internal Server Error</h1><p>The server encountered an internal"
                . " error.</p></body></html>\n";
            return;
        }
        if ($kind === 'raw' || $kind === 'fixture') {
            http_response_code((int)($injection['status'] ?: 200));
            header('Content-Type: ' . ($injection['content_type'] ?: 'text/xml; charset=UTF-8'));
            echo $kind === 'raw' ? $injection['body'] : Fixtures::read((string)$injection['text']);
            return;
        }
        if ($kind === 'huge') {
            self::streamHuge((int)$injection['size_mb']);
            return;
        }
        if ($kind === 'gzip-bomb') {
            header('Content-Type: text/xml; charset=UTF-8');
            Stream::gzipBomb(self::HUGE_HEAD, (int)$injection['size_mb'], self::HUGE_TAIL);
        }

        ini_set('soap.wsdl_cache_enabled', '0');
        $server = new SoapServer(self::WSDL, ['soap_version' => SOAP_1_1]);
        $server->setObject(new QuonNetService($state, $origin));
        if ($kind === 'fault') {
            $server->fault('Server', (string)$injection['text']);
            return;
        }
        ob_start();
        $server->handle($body);
        $answer = ob_get_clean();
        if ($kind === 'dribble') {
            Stream::dribble($answer, (int)$injection['delay_ms']);
        }
        if ($kind === 'truncate') {
            // Announce the whole answer, send half of it, then close: a connection lost mid-body.
            header('Content-Length: ' . strlen($answer));
            echo substr($answer, 0, intdiv(strlen($answer), 2));
            flush();
            exit;
        }
        echo $answer;
    }

    private const HUGE_HEAD = '<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope'
        . ' xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body>'
        . '<ns1:GetDevisDetailResponse xmlns:ns1="urn:WSQuonnet"><return>';
    private const HUGE_TAIL = '</return></ns1:GetDevisDetailResponse></SOAP-ENV:Body>'
        . '</SOAP-ENV:Envelope>';

    // A well-formed start of a response followed by megabytes of text: a client must give up
    // at its size limit rather than swallow it.
    private static function streamHuge(int $sizeMb): void
    {
        header('Content-Type: text/xml; charset=UTF-8');
        Stream::padded(self::HUGE_HEAD, $sizeMb, 'A', self::HUGE_TAIL, false);
    }
}
