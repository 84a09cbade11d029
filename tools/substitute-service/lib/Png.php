<?php
// A tiny PNG drawn here (a colour gradient), so that quote lines carry a real picture without
// any image file or graphics extension.
declare(strict_types=1);

final class Png
{
    public static function gradient(int $size = 16, int $hue = 0): string
    {
        $raw = '';
        for ($y = 0; $y < $size; $y++) {
            $raw .= "\0"; // filter type None for this row
            for ($x = 0; $x < $size; $x++) {
                $raw .= chr((40 + $hue + 12 * $x) % 256) . chr((90 + 10 * $y) % 256) . chr(160);
            }
        }
        return "\x89PNG\r\n\x1a\n"
            . self::chunk('IHDR', pack('NNCCCCC', $size, $size, 8, 2, 0, 0, 0))
            . self::chunk('IDAT', gzcompress($raw))
            . self::chunk('IEND', '');
    }

    private static function chunk(string $type, string $data): string
    {
        return pack('N', strlen($data)) . $type . $data . pack('N', crc32($type . $data));
    }
}
