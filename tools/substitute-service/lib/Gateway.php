<?php
// /index.php/passerelle?passerelle=tavrel: the host program's gateway page, as simple as the
// service needs it to be (it is only ever handed over inside InitCde's artisan value).
declare(strict_types=1);

final class Gateway
{
    public static function handle(): void
    {
        $name = htmlspecialchars((string)($_GET['passerelle'] ?? ''));
        header('Content-Type: text/html; charset=UTF-8');
        echo "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"UTF-8\">"
            . "<title>Passerelle Cobrelle</title></head><body><h1>Passerelle Cobrelle</h1>"
            . "<p>Passerelle : <strong>$name</strong></p></body></html>\n";
    }
}
