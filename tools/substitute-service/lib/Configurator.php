<?php
// The brand's web configurators, reduced to what a fitter does there: open with the one-time
// web login handed out by GoToIdweb (query sessionQuon, plus the family's range), then add
// priced lines to the quote. The first visit spends the login and opens an editing session
// ("jeton", kept in a cookie and in the form); the form posts back to the same address.
declare(strict_types=1);

final class Configurator
{
    public const PATHS = ['/smartform/index2.php', '/3d/index.php', '/configurateur/v2'];
    private const FIELDS = ['libelle', 'detail', 'localisation', 'prixpublic', 'quantite',
        'ecotaxe', 'prixligne'];

    public static function handle(State $state, string $path, string $method): void
    {
        header('Content-Type: text/html; charset=UTF-8');
        $editor = $method === 'POST' ? self::editorFromJeton($state) : self::openEditor($state);
        if ($editor === null) {
            return;
        }
        $notice = '';
        if ($method === 'POST') {
            $line = self::lineFromForm();
            if ($line['libelle'] === '') {
                http_response_code(400);
                $notice = 'Le libellé est obligatoire.';
            } else {
                $state->addLine($editor['cle'], $line);
                $notice = 'Ligne ajoutée au devis.';
            }
        }
        header('X-Tavrel-Jeton: ' . $editor['jeton']);
        setcookie('jeton', $editor['jeton'], ['path' => '/', 'httponly' => true]);
        echo self::page($path, $editor, $state->linesOf($editor['cle']), $notice);
    }

    // A GET with sessionQuon spends the web login; a GET without it resumes by cookie.
    private static function openEditor(State $state): ?array
    {
        $login = (string)($_GET['sessionQuon'] ?? '');
        if ($login === '') {
            return self::editorFromJeton($state);
        }
        $s = $state->db->prepare('UPDATE weblogins SET used = 1 WHERE token = ? AND used = 0'
            . ' RETURNING cle');
        $s->execute([$login]);
        $cle = $s->fetchColumn();
        if ($cle === false) {
            self::refuse(403, 'Identifiant web inconnu ou déjà utilisé.');
            return null;
        }
        $editor = ['jeton' => State::token(), 'cle' => (string)$cle,
            'range_code' => (string)($_GET['range'] ?? '')];
        $state->db->prepare('INSERT INTO editors (jeton, cle, range_code) VALUES (?, ?, ?)')
            ->execute([$editor['jeton'], $editor['cle'], $editor['range_code']]);
        return $editor;
    }

    private static function editorFromJeton(State $state): ?array
    {
        $jeton = (string)($_POST['jeton'] ?? ($_COOKIE['jeton'] ?? ''));
        $s = $state->db->prepare('SELECT * FROM editors WHERE jeton = ?');
        $s->execute([$jeton]);
        $editor = $s->fetch();
        if (!$editor) {
            self::refuse(403, 'Session de configuration inconnue : ouvrez le configurateur'
                . ' depuis le module.');
            return null;
        }
        return $editor;
    }

    private static function lineFromForm(): array
    {
        $line = [];
        foreach (self::FIELDS as $f) {
            $line[$f] = trim((string)($_POST[$f] ?? ''));
        }
        $upload = $_FILES['image'] ?? null;
        if ($upload && $upload['error'] === UPLOAD_ERR_OK && $upload['size'] > 0) {
            $line['image_b64'] = base64_encode(file_get_contents($upload['tmp_name']));
        } elseif (trim((string)($_POST['image_b64'] ?? '')) !== '') {
            $line['image_b64'] = trim((string)$_POST['image_b64']);
        } else {
            $line['image_b64'] = base64_encode(Png::gradient(16, crc32($line['libelle']) % 200));
        }
        if ($line['prixligne'] === '' && is_numeric($line['prixpublic'])
            && is_numeric($line['quantite'])) {
            $line['prixligne'] = number_format((float)$line['prixpublic'] * (float)$line['quantite'],
                2, '.', '');
        }
        return $line;
    }

    private static function refuse(int $status, string $message): void
    {
        http_response_code($status);
        echo self::frame('Configurateur Tavrel', '<p class="erreur">' . self::h($message) . '</p>');
    }

    private static function page(string $path, array $editor, array $lines, string $notice): string
    {
        $rows = '';
        foreach ($lines as $l) {
            $rows .= '<tr><td><img alt="" width="32" height="32" src="data:image/png;base64,'
                . self::h($l['image_b64']) . '"></td><td>' . self::h($l['libelle']) . '</td><td>'
                . self::h($l['detail']) . '</td><td>' . self::h($l['localisation']) . '</td><td>'
                . self::h($l['quantite']) . '</td><td>' . self::h($l['prixpublic']) . '</td><td>'
                . self::h($l['ecotaxe']) . '</td><td>' . self::h($l['prixligne']) . '</td></tr>';
        }
        $range = $editor['range_code'] !== '' ? $editor['range_code'] : 'toutes gammes';
        $body = '<p>Devis <strong>' . self::h($editor['cle']) . '</strong> — gamme '
            . self::h($range) . '</p>'
            . ($notice !== '' ? '<p class="info">' . self::h($notice) . '</p>' : '')
            . '<table><thead><tr><th></th><th>Libellé</th><th>Détail</th><th>Localisation</th>'
            . '<th>Qté</th><th>Prix public</th><th>Écotaxe</th><th>Prix ligne</th></tr></thead>'
            . '<tbody>' . ($rows !== '' ? $rows : '<tr><td colspan="8">Aucune ligne.</td></tr>')
            . '</tbody></table>'
            . '<h2>Ajouter une ligne</h2>'
            . '<form method="post" action="' . self::h($path) . '" enctype="multipart/form-data">'
            . '<input type="hidden" name="jeton" value="' . self::h($editor['jeton']) . '">'
            . self::input('libelle', 'Libellé', true) . self::input('detail', 'Détail')
            . self::input('localisation', 'Localisation')
            . self::input('prixpublic', 'Prix public (€)') . self::input('quantite', 'Quantité')
            . self::input('ecotaxe', 'Écotaxe (€)')
            . self::input('prixligne', 'Prix de la ligne (€, calculé si vide)')
            . '<label>Image <input type="file" name="image" accept="image/*"></label>'
            . '<button type="submit">Ajouter au devis</button></form>'
            . '<p>Quand le devis est complet, revenez au module et cliquez sur'
            . ' « Récupérer le devis ».</p>';
        return self::frame('Configurateur Tavrel', $body);
    }

    private static function input(string $name, string $label, bool $required = false): string
    {
        return '<label>' . self::h($label) . ' <input type="text" name="' . $name . '"'
            . ($required ? ' required' : '') . '></label>';
    }

    private static function frame(string $title, string $body): string
    {
        return "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"UTF-8\"><title>"
            . self::h($title) . '</title><style>body{font-family:sans-serif;margin:2em;'
            . 'max-width:60em}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid'
            . ' #ccc;padding:.3em .6em}label{display:block;margin:.4em 0}.erreur{color:#b00}'
            . '.info{color:#060}</style></head><body><h1>' . self::h($title) . '</h1>' . $body
            . "</body></html>\n";
    }

    private static function h(string $s): string
    {
        return htmlspecialchars($s, ENT_QUOTES | ENT_HTML5, 'UTF-8');
    }
}
