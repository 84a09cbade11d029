<?php
// /pdf/<cle>.pdf: a small, valid PDF listing the quote's lines, made on request. The control
// interface switches how it is delivered: plainly, gzip-compressed, through a redirect that
// sets a cookie the target requires, or not at all (404); or the hostile ways: a redirect to an
// address of the test's choosing, padded to a huge size, without end, or one byte at a time.
declare(strict_types=1);

final class Pdf
{
    public static function serve(State $state, string $origin, string $rest): void
    {
        $mode = $state->setting('pdf_mode', 'normal');
        $throughGate = str_starts_with($rest, 'file/');
        $name = $throughGate ? substr($rest, strlen('file/')) : $rest;
        $cle = rawurldecode((string)preg_replace('/\.pdf$/', '', $name));
        if ($mode === 'missing' || !$state->quoteExists($cle)) {
            http_response_code(404);
            header('Content-Type: text/html; charset=UTF-8');
            echo "<!DOCTYPE html>\n<html><body><h1>404 Not Found</h1></body></html>\n";
            return;
        }
        if ($mode === 'redirect-to') {
            http_response_code(302);
            header('Location: ' . $state->setting('pdf_location'));
            return;
        }
        if ($mode === 'redirect' && !$throughGate) {
            $gate = State::token();
            $state->setSetting('pdf_gate', $gate);
            http_response_code(302);
            header('Set-Cookie: pdfgate=' . $gate . '; Path=/pdf; HttpOnly');
            header('Location: ' . $origin . '/pdf/file/' . rawurlencode($cle) . '.pdf');
            return;
        }
        if ($throughGate && ($_COOKIE['pdfgate'] ?? '') !== $state->setting('pdf_gate', "\0")) {
            http_response_code(403);
            header('Content-Type: text/plain; charset=UTF-8');
            echo "Cookie pdfgate manquant ou invalide\n";
            return;
        }
        $pdf = self::build($cle, $state->linesOf($cle));
        if (in_array($mode, ['huge', 'endless', 'dribble'], true)) {
            header('Content-Type: application/pdf');
            self::deliverHostile($state, $mode, $pdf);
        }
        if ($mode === 'gzip') {
            header('Content-Encoding: gzip');
            $pdf = gzencode($pdf);
        }
        header('Content-Type: application/pdf');
        header('Content-Length: ' . strlen($pdf));
        echo $pdf;
    }

    private static function deliverHostile(State $state, string $mode, string $pdf): void
    {
        // The PDF without its end, so that padding keeps it a PDF in the eyes of a reader.
        $cut = strrpos($pdf, '%%EOF');
        $head = substr($pdf, 0, $cut);
        $tail = substr($pdf, $cut);
        match ($mode) {
            'huge' => Stream::padded($head, (int)$state->setting('pdf_size_mb', '1'), "%\n", $tail,
                true),
            'endless' => Stream::endless($head, "%\n"),
            'dribble' => Stream::dribble($pdf, (int)$state->setting('pdf_interval_ms', '100')),
        };
    }

    public static function build(string $cle, array $lines): string
    {
        $text = ['Devis ' . $cle, count($lines) . ' ligne(s)', ''];
        foreach ($lines as $l) {
            $text[] = sprintf('%s - %s x %s = %s', $l['libelle'], $l['quantite'],
                $l['prixpublic'], $l['prixligne']);
        }
        $content = "BT /F1 12 Tf 50 800 Td 16 TL\n";
        foreach ($text as $t) {
            $content .= '(' . self::pdfString($t) . ") Tj T*\n";
        }
        $content .= "ET\n";
        $objects = [
            '<< /Type /Catalog /Pages 2 0 R >>',
            '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R'
                . ' /Resources << /Font << /F1 5 0 R >> >> >>',
            '<< /Length ' . strlen($content) . " >>\nstream\n" . $content . 'endstream',
            '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
        ];
        $pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        $offsets = [];
        foreach ($objects as $i => $object) {
            $offsets[] = strlen($pdf);
            $pdf .= ($i + 1) . " 0 obj\n" . $object . "\nendobj\n";
        }
        $xref = strlen($pdf);
        $pdf .= "xref\n0 " . (count($objects) + 1) . "\n0000000000 65535 f \n";
        foreach ($offsets as $offset) {
            $pdf .= sprintf("%010d 00000 n \n", $offset);
        }
        $pdf .= "trailer\n<< /Size " . (count($objects) + 1) . " /Root 1 0 R >>\nstartxref\n"
            . $xref . "\n%%EOF\n";
        return $pdf;
    }

    private static function pdfString(string $utf8): string
    {
        $ansi = iconv('UTF-8', 'CP1252//TRANSLIT', $utf8);
        return strtr($ansi === false ? '?' : $ansi, ['\\' => '\\\\', '(' => '\\(', ')' => '\\)']);
    }
}
