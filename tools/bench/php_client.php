<?php
// The peer: PHP's SoapClient doing the module's job, GetDevisDetail then the host's lines file
// (values as received, Windows-1252, CR LF, replaced through a temporary file), like the module.
//   php php_client.php service SOAP_ADDRESS SESSION AUTHKEY CODE CLE ARTISAN LINES_FILE
//   php php_client.php bytes RESPONSE_FILE LINES_FILE     (the saved answer instead of HTTP)
// Non-WSDL mode: one POST, as the module sends it in its URL mode.
declare(strict_types=1);

final class SavedAnswerClient extends SoapClient
{
    public string $answer = '';

    public function __doRequest($request, $location, $action, $version, $oneWay = false): ?string
    {
        return $this->answer;
    }
}

function linesFile(array $lines): string
{
    $fields = ['libelle' => 'libelle', 'detail' => 'detail', 'localisation' => 'localisation',
        'image' => 'image_b64', 'prix_public' => 'prixpublic', 'prix_ligne' => 'prixligne',
        'prix_ecotaxe' => 'ecotaxe', 'quantite' => 'quantite'];
    $out = ['<?xml version="1.0" encoding="UTF-8"?>', '<tavrel>', '<lignes>'];
    foreach ($lines as $line) {
        if ($line === null) {
            continue;
        }
        $out[] = '<ligne>';
        foreach ($fields as $element => $field) {
            $out[] = "<$element>" . (string)($line->$field ?? '') . "</$element>";
        }
        $out[] = '</ligne>';
    }
    $out[] = '</lignes>';
    $out[] = '</tavrel>';
    return iconv('UTF-8', 'Windows-1252//TRANSLIT', implode("\r\n", $out) . "\r\n");
}

function replaceFile(string $path, string $bytes): void
{
    $temporary = $path . '.php-tmp';
    $f = fopen($temporary, 'wb');
    fwrite($f, $bytes);
    fflush($f);
    fsync($f);
    fclose($f);
    rename($temporary, $path);
}

$mode = $argv[1] ?? '';
$options = ['uri' => 'urn:WSQuonnet', 'soap_version' => SOAP_1_1, 'trace' => false,
    'exceptions' => true];
if ($mode === 'service' && $argc === 9) {
    [, , $address, $session, $authkey, $code, $cle, $artisan, $linesFile] = $argv;
    $client = new SoapClient(null, $options + ['location' => $address]);
} elseif ($mode === 'bytes' && $argc === 4) {
    [, , $responseFile, $linesFile] = $argv;
    $client = new SavedAnswerClient(null, $options + ['location' => 'http://127.0.0.1:9/']);
    $client->answer = file_get_contents($responseFile);
    [$session, $authkey, $code, $cle, $artisan] = ['', '', '', '', ''];
} else {
    fwrite(STDERR, "usage: php_client.php service ADDRESS SESSION AUTHKEY CODE CLE ARTISAN FILE | bytes RESPONSE FILE\n");
    exit(2);
}

$lines = $client->__soapCall('GetDevisDetail', [
    new SoapParam($session, 'session'), new SoapParam($authkey, 'authkey'),
    new SoapParam($code, 'code'), new SoapParam($cle, 'cle'), new SoapParam($artisan, 'artisan'),
], ['soapaction' => 'urn:WSQuonnet#GetDevisDetail']);
replaceFile($linesFile, linesFile(is_array($lines) ? $lines : []));
