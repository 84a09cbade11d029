<?php
// The peer: PHP's SoapClient doing the module's whole job, with its defaults (HTTP keep-alive).
//   php job_php.php SOAP_ADDRESS PDF_FILE [CA_FILE]
// Prints the job's duration in milliseconds.
// The opening (Auth, InitCde, GoToIdweb) with one client; the retrieval (Auth, GetPrintUrl, the
// PDF, GetDevisDetail) with another, as after the fitter's minutes in the configurator. The PDF
// is fetched with PHP's own HTTP stream. Non-WSDL mode: one POST per call, as the module sends.
// The fitter's three moments of the retrieval (back at the window, the PDF question, the message
// that tells where the PDF went) pause the job as long as the module's, left out of its time.
declare(strict_types=1);

$started = hrtime(true);
$moments = 0;
function fitterMoment(): void
{
    global $moments;
    $start = hrtime(true);
    usleep(500000);
    $moments += hrtime(true) - $start;
}
[, $address, $pdfFile] = $argv;
$ca = $argv[3] ?? '';
$context = stream_context_create($ca === '' ? [] : ['ssl' => ['cafile' => $ca]]);
$code = 'bench-fitter';
$artisan = 'ART0042';
$pass = '5d1e9b07c4a2f3e86b0d7c9a1e4f2b63';

function client(string $address, $context): SoapClient
{
    return new SoapClient(null, ['location' => $address, 'uri' => 'urn:WSQuonnet',
        'soap_version' => SOAP_1_1, 'exceptions' => true, 'stream_context' => $context]);
}

function call(SoapClient $client, string $operation, array $arguments)
{
    $parameters = [];
    foreach ($arguments as $name => $value) {
        $parameters[] = new SoapParam($value, $name);
    }
    return $client->__soapCall($operation, $parameters,
        ['soapaction' => 'urn:WSQuonnet#' . $operation]);
}

$opening = client($address, $context);
$auth = call($opening, 'Auth', ['code' => $code, 'authpass' => $pass, 'version' => '3',
    'session' => '', 'authkey' => '']);
$cle = call($opening, 'InitCde', ['session' => $auth['session'], 'authkey' => $auth['authkey'],
    'code' => $code, 'artisan' => $artisan . '#https://127.0.0.1:9/passerelle',
    'refcdemin' => '', 'nonegoce' => '', 'enteteperso' => '']);
call($opening, 'GoToIdweb', ['session' => $auth['session'], 'authkey' => $auth['authkey'],
    'code' => $code, 'UniqCode' => 'R3NWQX82HKTJZD5M']);
unset($opening);

$retrieval = client($address, $context);
fitterMoment();
$auth = call($retrieval, 'Auth', ['code' => $code, 'authpass' => $pass, 'version' => '',
    'session' => $auth['session'], 'authkey' => $auth['authkey']]);
$keys = ['session' => $auth['session'], 'authkey' => $auth['authkey'], 'code' => $code,
    'cle' => $cle, 'artisan' => $artisan];
$pdfAddress = call($retrieval, 'GetPrintUrl', $keys);
fitterMoment();
$pdf = file_get_contents($pdfAddress, false, $context);
if ($pdf === false || !str_starts_with($pdf, '%PDF-')) {
    fwrite(STDERR, "PDF not fetched from $pdfAddress\n");
    exit(1);
}
file_put_contents($pdfFile, $pdf);
fitterMoment();
call($retrieval, 'GetDevisDetail', $keys);
echo (hrtime(true) - $started - $moments) / 1e6, "\n";
