<?php
// Hand-written response bodies in the style of other SOAP stacks, answered verbatim.
declare(strict_types=1);

final class Fixtures
{
    public static function read(string $name): string
    {
        if (!preg_match('/^[A-Za-z0-9_-]+\.xml$/', $name)) {
            throw new InvalidArgumentException('bad fixture name');
        }
        $file = __DIR__ . '/../fixtures/' . $name;
        if (!is_file($file)) {
            throw new InvalidArgumentException('no fixture ' . $name);
        }
        return file_get_contents($file);
    }
}
