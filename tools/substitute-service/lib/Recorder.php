<?php
// Keeps every request the substitute receives (control calls aside) so that tests can check
// exactly what a client sent: operation, SOAPAction and Content-Type headers, raw body bytes.
declare(strict_types=1);

final class Recorder
{
    public static function soapOperation(string $body): string
    {
        // The operation is the first element inside Body, whatever the prefixes.
        if (preg_match('/<(?:[\w.-]+:)?Body\b[^>]*>\s*<(?:[\w.-]+:)?([\w.-]+)/', $body, $m)) {
            return $m[1];
        }
        return '';
    }

    public static function record(State $state, string $operation, string $body): void
    {
        $s = $state->db->prepare('INSERT INTO requests (method, path, query, operation,'
            . ' soap_action, content_type, body) VALUES (?, ?, ?, ?, ?, ?, ?)');
        $s->bindValue(1, $_SERVER['REQUEST_METHOD'] ?? '');
        $s->bindValue(2, parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH) ?? '');
        $s->bindValue(3, $_SERVER['QUERY_STRING'] ?? '');
        $s->bindValue(4, $operation);
        $s->bindValue(5, $_SERVER['HTTP_SOAPACTION'] ?? '');
        $s->bindValue(6, $_SERVER['CONTENT_TYPE'] ?? ($_SERVER['HTTP_CONTENT_TYPE'] ?? ''));
        $s->bindValue(7, $body, PDO::PARAM_LOB);
        $s->execute();
    }

    public static function all(State $state): array
    {
        $out = [];
        foreach ($state->db->query('SELECT * FROM requests ORDER BY id') as $r) {
            $out[] = [
                'method' => $r['method'], 'path' => $r['path'], 'query' => $r['query'],
                'operation' => $r['operation'], 'soapAction' => $r['soap_action'],
                'contentType' => $r['content_type'], 'body' => base64_encode((string)$r['body']),
            ];
        }
        return $out;
    }
}
