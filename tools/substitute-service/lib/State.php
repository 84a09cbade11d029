<?php
// The substitute's memory between requests: one SQLite file in the state folder named by
// TAVREL_SUBSTITUTE_STATE (a fresh folder per test run keeps runs apart).
declare(strict_types=1);

final class State
{
    public PDO $db;

    public static function open(): self
    {
        return new self(self::dir() . '/state.sqlite');
    }

    private static function dir(): string
    {
        $dir = getenv('TAVREL_SUBSTITUTE_STATE') ?: sys_get_temp_dir() . '/tavrel-substitute';
        if (!is_dir($dir)) {
            mkdir($dir, 0700, true);
        }
        return $dir;
    }

    private function __construct(string $file)
    {
        $this->db = new PDO('sqlite:' . $file);
        $this->db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
        $this->db->setAttribute(PDO::ATTR_DEFAULT_FETCH_MODE, PDO::FETCH_ASSOC);
        $this->db->exec('PRAGMA busy_timeout = 5000');
        $this->db->exec(<<<'SQL'
            CREATE TABLE IF NOT EXISTS sessions (session TEXT PRIMARY KEY, authkey TEXT NOT NULL,
                code TEXT NOT NULL DEFAULT '', last_cle TEXT NOT NULL DEFAULT '');
            CREATE TABLE IF NOT EXISTS quotes (cle TEXT PRIMARY KEY, code TEXT NOT NULL DEFAULT '',
                artisan TEXT NOT NULL DEFAULT '');
            CREATE TABLE IF NOT EXISTS lines (id INTEGER PRIMARY KEY AUTOINCREMENT,
                cle TEXT NOT NULL, libelle TEXT, detail TEXT, localisation TEXT, image_b64 TEXT,
                prixpublic TEXT, quantite TEXT, ecotaxe TEXT, prixligne TEXT);
            CREATE TABLE IF NOT EXISTS weblogins (token TEXT PRIMARY KEY, cle TEXT NOT NULL,
                used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE IF NOT EXISTS editors (jeton TEXT PRIMARY KEY, cle TEXT NOT NULL,
                range_code TEXT NOT NULL DEFAULT '');
            CREATE TABLE IF NOT EXISTS injections (id INTEGER PRIMARY KEY AUTOINCREMENT,
                operation TEXT NOT NULL, kind TEXT NOT NULL, text TEXT, status INTEGER,
                content_type TEXT, body BLOB, delay_ms INTEGER, size_mb INTEGER);
            CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
            CREATE TABLE IF NOT EXISTS requests (id INTEGER PRIMARY KEY AUTOINCREMENT,
                method TEXT, path TEXT, query TEXT, operation TEXT, soap_action TEXT,
                content_type TEXT, body BLOB);
            SQL);
    }

    public function setting(string $key, string $default = ''): string
    {
        $s = $this->db->prepare('SELECT value FROM settings WHERE key = ?');
        $s->execute([$key]);
        $v = $s->fetchColumn();
        return $v === false ? $default : (string)$v;
    }

    public function setSetting(string $key, ?string $value): void
    {
        if ($value === null) {
            $this->db->prepare('DELETE FROM settings WHERE key = ?')->execute([$key]);
            return;
        }
        $this->db->prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)')
            ->execute([$key, $value]);
    }

    // Takes the oldest pending injection for an operation ("*" matches any), or null.
    public function takeInjection(string $operation): ?array
    {
        $s = $this->db->prepare('SELECT * FROM injections WHERE operation IN (?, \'*\')'
            . ' ORDER BY id LIMIT 1');
        $s->execute([$operation]);
        $row = $s->fetch();
        if (!$row) {
            return null;
        }
        $this->db->prepare('DELETE FROM injections WHERE id = ?')->execute([$row['id']]);
        return $row;
    }

    public function linesOf(string $cle): array
    {
        $s = $this->db->prepare('SELECT libelle, detail, localisation, image_b64, prixpublic,'
            . ' quantite, ecotaxe, prixligne FROM lines WHERE cle = ? ORDER BY id');
        $s->execute([$cle]);
        return $s->fetchAll();
    }

    public function quoteExists(string $cle): bool
    {
        $s = $this->db->prepare('SELECT 1 FROM quotes WHERE cle = ?');
        $s->execute([$cle]);
        return $s->fetchColumn() !== false;
    }

    public function addLine(string $cle, array $line): void
    {
        $fields = ['libelle', 'detail', 'localisation', 'image_b64', 'prixpublic', 'quantite',
            'ecotaxe', 'prixligne'];
        $values = [$cle];
        foreach ($fields as $f) {
            $values[] = (string)($line[$f] ?? '');
        }
        $this->db->prepare('INSERT INTO lines (cle, ' . implode(', ', $fields)
            . ') VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)')->execute($values);
    }

    public function newQuote(string $code, string $artisan, ?string $cle = null): string
    {
        $cle ??= 'DV' . strtoupper(self::token(4));
        $this->db->prepare('INSERT OR IGNORE INTO quotes (cle, code, artisan) VALUES (?, ?, ?)')
            ->execute([$cle, $code, $artisan]);
        return $cle;
    }

    // Random, unless TAVREL_SUBSTITUTE_SEED is set: then the n-th token drawn is always the
    // same, so that two runs of the same job (the Linux and the Windows build) get the same
    // sessions and keys and write the same files.
    public static function token(int $bytes = 12): string
    {
        $seed = getenv('TAVREL_SUBSTITUTE_SEED');
        if ($seed === false || $seed === '') {
            return bin2hex(random_bytes($bytes));
        }
        return substr(hash('sha256', $seed . ':' . self::nextDraw()), 0, 2 * $bytes);
    }

    private static function nextDraw(): int
    {
        $counter = fopen(self::dir() . '/draws', 'c+');
        flock($counter, LOCK_EX);
        $n = (int)stream_get_contents($counter) + 1;
        ftruncate($counter, 0);
        rewind($counter);
        fwrite($counter, (string)$n);
        fclose($counter);
        return $n;
    }
}
