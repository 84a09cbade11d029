<?php
// Answers sent piece by piece as they are made, for the slow, endless and huge cases: the
// router's output buffer is dropped so that each piece leaves at once, and the script ends when
// the client has gone (PHP stops a script whose client closed the connection at its next flush).
declare(strict_types=1);

final class Stream
{
    public static function begin(): void
    {
        while (ob_get_level() > 0) {
            ob_end_clean();
        }
    }

    public static function send(string $bytes): void
    {
        echo $bytes;
        flush();
    }

    // $body one byte every $intervalMs, announced whole by Content-Length.
    public static function dribble(string $body, int $intervalMs): void
    {
        header('Content-Length: ' . strlen($body));
        self::begin();
        for ($i = 0, $n = strlen($body); $i < $n; $i++) {
            self::send($body[$i]);
            usleep(1000 * max(1, $intervalMs));
        }
        exit;
    }

    // $head, $sizeMb megabytes of $fill, then $tail; announced by Content-Length when $announce.
    public static function padded(string $head, int $sizeMb, string $fill, string $tail,
        bool $announce): void
    {
        $chunk = str_repeat($fill, intdiv(1024 * 1024, strlen($fill)));
        if ($announce) {
            header('Content-Length: ' . (strlen($head) + $sizeMb * strlen($chunk) + strlen($tail)));
        }
        self::begin();
        self::send($head);
        for ($i = 0; $i < $sizeMb; $i++) {
            self::send($chunk);
        }
        self::send($tail);
        exit;
    }

    // A body that never ends: the client must give up.
    public static function endless(string $head, string $fill): void
    {
        $chunk = str_repeat($fill, intdiv(1024 * 1024, strlen($fill)));
        self::begin();
        self::send($head);
        while (!connection_aborted()) {
            self::send($chunk);
        }
        exit;
    }

    // gzip-compressed $head, $sizeMb megabytes of blanks and $tail, compressed as it goes: a
    // kilobyte on the wire per megabyte decoded.
    public static function gzipBomb(string $head, int $sizeMb, string $tail): void
    {
        header('Content-Encoding: gzip');
        $gzip = deflate_init(ZLIB_ENCODING_GZIP, ['level' => 9]);
        $chunk = str_repeat(' ', 1024 * 1024);
        self::begin();
        self::send(deflate_add($gzip, $head, ZLIB_NO_FLUSH));
        for ($i = 0; $i < $sizeMb; $i++) {
            self::send(deflate_add($gzip, $chunk, ZLIB_SYNC_FLUSH));
        }
        self::send(deflate_add($gzip, $tail, ZLIB_FINISH));
        exit;
    }
}
