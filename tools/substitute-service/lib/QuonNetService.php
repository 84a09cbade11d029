<?php
// The ten operations of the quote service. PHP's SoapServer calls these with the request's
// parts in order and writes what they return as the WSDL's output parts.
declare(strict_types=1);

final class QuonNetService
{
    public function __construct(private State $state, private string $origin)
    {
    }

    public function Auth($code, $authpass, $version, $session, $authkey)
    {
        if ((string)$code === '' || (string)$authpass === '') {
            throw new SoapFault('Client', 'Identifiant ou mot de passe refus&eacute;');
        }
        $session = 'S' . State::token(8);
        $authkey = 'K' . State::token(8);
        $this->state->db->prepare('INSERT INTO sessions (session, authkey, code) VALUES (?, ?, ?)')
            ->execute([$session, $authkey, (string)$code]);
        // Two output parts: SoapServer takes them from the array by name.
        return ['session' => $session, 'authkey' => $authkey];
    }

    public function InitCde($session, $authkey, $code, $artisan, $refcdemin, $nonegoce,
        $enteteperso)
    {
        $this->checkSession($session, $authkey);
        $cle = $this->state->newQuote((string)$code, (string)$artisan);
        $this->rememberQuote($session, $cle);
        return $cle;
    }

    public function EditCde($session, $authkey, $code, $devis, $artisan)
    {
        $this->checkSession($session, $authkey);
        $cle = $this->knownQuote($devis);
        if ($this->state->setting('editcde_new_key') === '1') {
            $this->state->setSetting('editcde_new_key', null);
            $cle = $this->copy($cle, (string)$code, (string)$artisan);
        }
        $this->rememberQuote($session, $cle);
        return $cle;
    }

    public function GetLivraisonDate($session, $authkey, $code, $devis, $artisan)
    {
        $this->checkSession($session, $authkey);
        $this->knownQuote($devis);
        return date('d/m/Y', strtotime('+21 days'));
    }

    public function ValidateDevis($session, $authkey, $code, $devis, $date, $artisan)
    {
        $this->checkSession($session, $authkey);
        $this->knownQuote($devis);
        return 'OK';
    }

    public function GetDevisDetail($session, $authkey, $code, $cle, $artisan)
    {
        $this->checkSession($session, $authkey);
        return $this->state->linesOf($this->knownQuote($cle));
    }

    public function DeleteDevis($session, $authkey, $code, $cle, $artisan)
    {
        $this->checkSession($session, $authkey);
        $cle = $this->knownQuote($cle);
        $this->state->db->prepare('DELETE FROM lines WHERE cle = ?')->execute([$cle]);
        $this->state->db->prepare('DELETE FROM quotes WHERE cle = ?')->execute([$cle]);
        return 'OK';
    }

    public function CopyDevis($session, $authkey, $code, $cle, $artisan)
    {
        $this->checkSession($session, $authkey);
        return $this->copy($this->knownQuote($cle), (string)$code, (string)$artisan);
    }

    public function GoToIdweb($session, $authkey, $code, $UniqCode)
    {
        $row = $this->checkSession($session, $authkey);
        if ($row['last_cle'] === '') {
            throw new SoapFault('Client', 'Aucun devis ouvert pour cette session');
        }
        $token = State::token();
        $this->state->db->prepare('INSERT INTO weblogins (token, cle) VALUES (?, ?)')
            ->execute([$token, $row['last_cle']]);
        return $token;
    }

    public function GetPrintUrl($session, $authkey, $code, $cle, $artisan)
    {
        $this->checkSession($session, $authkey);
        return $this->origin . '/pdf/' . rawurlencode($this->knownQuote($cle)) . '.pdf';
    }

    private function checkSession($session, $authkey): array
    {
        $s = $this->state->db->prepare('SELECT * FROM sessions WHERE session = ? AND authkey = ?');
        $s->execute([(string)$session, (string)$authkey]);
        $row = $s->fetch();
        if (!$row) {
            // Entity-encoded accents, as the real service writes its messages.
            throw new SoapFault('Client', 'Session inconnue ou expir&eacute;e');
        }
        return $row;
    }

    private function knownQuote($cle): string
    {
        if (!$this->state->quoteExists((string)$cle)) {
            throw new SoapFault('Client', 'Devis inconnu : ' . $cle);
        }
        return (string)$cle;
    }

    private function rememberQuote($session, string $cle): void
    {
        $this->state->db->prepare('UPDATE sessions SET last_cle = ? WHERE session = ?')
            ->execute([$cle, (string)$session]);
    }

    private function copy(string $cle, string $code, string $artisan): string
    {
        $copy = $this->state->newQuote($code, $artisan);
        foreach ($this->state->linesOf($cle) as $line) {
            $this->state->addLine($copy, $line);
        }
        return $copy;
    }
}
