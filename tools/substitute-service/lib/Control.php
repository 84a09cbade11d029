<?php
// /_control/*: what tests and the demo use to prepare and inspect the substitute. Parameters
// come in the query string; bodies are raw bytes (raw answers) or JSON (lines).
declare(strict_types=1);

final class Control
{
    private const KINDS = ['fault', 'http500', 'truncate', 'delay', 'dribble', 'raw', 'fixture',
        'huge', 'gzip-bomb'];
    private const PDF_MODES = ['normal', 'gzip', 'redirect', 'missing', 'redirect-to', 'huge',
        'endless', 'dribble'];

    public static function handle(State $state, string $action, string $body): void
    {
        header('Content-Type: application/json; charset=UTF-8');
        $q = $_GET;
        switch ($action) {
            case 'ping':
                self::reply(['ok' => true]);
                return;
            case 'reset':
                foreach (['sessions', 'quotes', 'lines', 'weblogins', 'editors', 'injections',
                    'settings', 'requests'] as $table) {
                    $state->db->exec("DELETE FROM $table");
                }
                self::reply(['ok' => true]);
                return;
            case 'session':
                $state->db->prepare('INSERT OR REPLACE INTO sessions (session, authkey) VALUES (?, ?)')
                    ->execute([(string)($q['session'] ?? ''), (string)($q['authkey'] ?? '')]);
                self::reply(['ok' => true]);
                return;
            case 'lines':
                // Replaces the lines of a quote (creating it if need be) with a JSON array.
                $lines = json_decode($body, true);
                if (!is_array($lines)) {
                    self::fail(400, 'JSON array of lines expected');
                    return;
                }
                $cle = $state->newQuote('', '', ($q['cle'] ?? '') !== '' ? (string)$q['cle'] : null);
                $state->db->prepare('DELETE FROM lines WHERE cle = ?')->execute([$cle]);
                foreach ($lines as $line) {
                    $state->addLine($cle, (array)$line);
                }
                self::reply(['cle' => $cle]);
                return;
            case 'quote':
                $cle = (string)($q['cle'] ?? '');
                if (!$state->quoteExists($cle)) {
                    self::fail(404, 'no quote ' . $cle);
                    return;
                }
                self::reply(['cle' => $cle, 'lines' => $state->linesOf($cle)]);
                return;
            case 'next':
                self::inject($state, $q, $body);
                return;
            case 'pdf':
                $mode = (string)($q['mode'] ?? '');
                if (!in_array($mode, self::PDF_MODES, true)) {
                    self::fail(400, 'mode must be one of ' . implode(', ', self::PDF_MODES));
                    return;
                }
                $state->setSetting('pdf_mode', $mode);
                foreach (['location', 'size_mb', 'interval_ms'] as $key) {
                    $state->setSetting('pdf_' . $key, (string)($q[$key] ?? ''));
                }
                self::reply(['ok' => true]);
                return;
            case 'editcde-new-key':
                $state->setSetting('editcde_new_key', '1');
                self::reply(['ok' => true]);
                return;
            case 'tls-front':
                $state->setSetting('tls_front_port', (string)(int)($q['port'] ?? 0));
                self::reply(['ok' => true]);
                return;
            case 'requests':
                self::reply(Recorder::all($state));
                return;
            case 'clear-requests':
                $state->db->exec('DELETE FROM requests');
                self::reply(['ok' => true]);
                return;
        }
        self::fail(404, 'unknown control action ' . $action);
    }

    private static function inject(State $state, array $q, string $body): void
    {
        $kind = (string)($q['kind'] ?? '');
        if (!in_array($kind, self::KINDS, true)) {
            self::fail(400, 'kind must be one of ' . implode(', ', self::KINDS));
            return;
        }
        if ($kind === 'fixture') {
            try {
                Fixtures::read((string)($q['fixture'] ?? ''));
            } catch (InvalidArgumentException $e) {
                self::fail(404, $e->getMessage());
                return;
            }
        }
        $s = $state->db->prepare('INSERT INTO injections (operation, kind, text, status,'
            . ' content_type, body, delay_ms, size_mb) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
        $s->bindValue(1, (string)($q['operation'] ?? '*'));
        $s->bindValue(2, $kind);
        $s->bindValue(3, (string)($kind === 'fixture' ? $q['fixture'] : ($q['text'] ?? '')));
        $s->bindValue(4, (int)($q['status'] ?? 0));
        $s->bindValue(5, (string)($q['content_type'] ?? ''));
        $s->bindValue(6, $body, PDO::PARAM_LOB);
        $s->bindValue(7, (int)($q['delay_ms'] ?? 0));
        $s->bindValue(8, (int)($q['size_mb'] ?? 0));
        $s->execute();
        self::reply(['ok' => true]);
    }

    private static function reply($data): void
    {
        echo json_encode($data, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES), "\n";
    }

    private static function fail(int $status, string $message): void
    {
        http_response_code($status);
        self::reply(['error' => $message]);
    }
}
