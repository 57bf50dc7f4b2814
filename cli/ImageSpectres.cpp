#include "cli/ImageSpectres.h"
#include "cli/FichierSortie.h"
#include "cli/RaisonSysteme.h"
#include "engine/TableParametres.h"
#include "look/Fond.h"
#include "look/Logo.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Signe.h"
#include "look/Texte.h"

#include <Decor.h>

#include <algorithm>
#include <cmath>

namespace velourin
{

namespace
{
    // The window's level axis: -120 dB at the bottom of the scale, -20 dB at its top.
    constexpr float dbBas = -120.0f, dbHaut = -20.0f;
    // The level panel's, as the window's before/after panel.
    constexpr float dbNiveauBas = -96.0f;

    constexpr float seuilMesure = -140.0f;  // quieter frames are digital silence, not noise

    // Layout: a header on the backdrop, one card holding the panels, the
    // settings below it as the window's status line.
    const juce::Rectangle<float> carte { 24, 68, (float) ImageSpectres::largeur - 48, (float) ImageSpectres::hauteur - 68 - 22 };
    constexpr float gaucheTrace = 104, droiteTrace = (float) ImageSpectres::largeur - 112;
    constexpr float hautPremier = 130, hauteurSpectre = 196, ecartSpectres = 42;
    constexpr int nbLignesSpectre = 196;
    constexpr float hauteurNiveaux = 80;

    // A drop of less than half a decibel is the sound kept, not removed.
    constexpr double gardeMinimale = 0.891;

    const juce::String moins = utf8 (SIGNE_MOINS);

    juce::Colour avecAlpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

    float enDb (double puissance) { return (float) (10.0 * std::log10 (puissance + 1e-30)); }

    /** "−40" */
    juce::String texteDb (int db) { return db < 0 ? moins + juce::String (-db) : juce::String (db); }

    /** "50 Hz", "1 kHz", "2,5 kHz" */
    juce::String texteFrequence (double f)
    {
        if (f < 1000.0)
            return juce::String ((int) std::lround (f)) + " Hz";
        const double k = f / 1000.0;
        return debruiteur::avecVirgule (k, std::abs (k - std::round (k)) < 1e-9 ? 0 : 1) + " kHz";
    }

    /** The time axis's step: about eight to twelve marks over the recording. */
    double pasTemps (double duree)
    {
        for (const double pas : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0 })
            if (duree / pas <= 12.0)
                return pas;
        return 7200.0;
    }

    /** "0 s", "2,5 s", "5 min", "1 h 30" */
    juce::String texteTemps (double t, double pas)
    {
        if (pas < 60.0)
            return debruiteur::avecVirgule (t, pas < 1.0 ? 1 : 0) + " s";
        const auto minutes = (int) std::lround (t / 60.0);
        if (minutes < 60)
            return juce::String (minutes) + " min";
        return juce::String (minutes / 60) + " h " + juce::String (minutes % 60).paddedLeft ('0', 2);
    }

    /** The settings as the window names them: "REDUCTION 19,5 dB · HUM 50 Hz …". */
    juce::String texteReglages (const std::vector<float>& valeurs)
    {
        if (valeurs.size() < TABLE_PARAMETRES.size())
            return {};
        juce::StringArray mots;
        const bool ronflement = valeurs[iRonflement] > 0.5f;
        for (size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
        {
            const auto& d = TABLE_PARAMETRES[i];
            const float v = valeurs[i];
            if (d.option == nullptr || (i == iHarmoniques && ! ronflement) || (i == iEcoute && v < 0.5f))
                continue;
            juce::String texte;
            if (d.genre == GenreParametre::choix)
                texte = CHOIX_RONFLEMENT[(size_t) juce::jlimit (0, (int) CHOIX_RONFLEMENT.size() - 1, juce::roundToInt (v))];
            else if (d.genre == GenreParametre::interrupteur)
                texte = v > 0.5f ? utf8 ("en service") : utf8 ("éteint");
            else if (d.texte == TexteValeur::signeUneDecimale)
                texte = signe (v, 1);
            else
                texte = debruiteur::avecVirgule (v, d.texte == TexteValeur::uneDecimale ? 1 : 0);
            if (*d.unite != '\0')
                texte << " " << d.unite;
            mots.add (juce::String (d.nom).toUpperCase() + " " + texte);
        }
        return mots.joinIntoString (utf8 ("  ·  "));
    }

    /** The level's colours in a panel: the card's white for silence, the
        window's grey for the sound, its green for what is removed, darker
        towards full scale. */
    juce::ColourGradient degrade (ImageSpectres::Panneau p)
    {
        const auto& P = CLAIR;
        const auto teinte = p == ImageSpectres::retire ? P[26] : P[23];
        const auto fonce = p == ImageSpectres::retire ? debruiteur::accentNuit : P[5];
        juce::ColourGradient g (P[20], 0, 0, fonce, 1, 0, false);
        g.addColour (0.3, P[20].interpolatedWith (teinte, 0.3f));
        g.addColour (0.62, teinte);
        if (p == ImageSpectres::retire)
            g.addColour (0.82, P[27]);
        return g;
    }
}

//==============================================================================
ImageSpectres::ImageSpectres (double f, int64_t n)
    : frequence (f),
      longueur (std::max<int64_t> (0, n)),
      spectreAvant (f, longueur, (int) (droiteTrace - gaucheTrace), nbLignesSpectre),
      spectreApres (f, longueur, (int) (droiteTrace - gaucheTrace), nbLignesSpectre),
      attenteAvant ((size_t) tailleAttente, 0.0f)
{
    spectreAvant.surTrame = [this] (int64_t trame, float niveau) {
        attenteAvant[(size_t) (trame % tailleAttente)] = niveau;
        tramesAvant = trame + 1;
    };
    spectreApres.surTrame = [this] (int64_t trame, float niveau) {
        if (trame >= tramesAvant || tramesAvant - trame > tailleAttente)
            return;
        const float avantDb = enDb (attenteAvant[(size_t) (trame % tailleAttente)]);
        if (avantDb <= seuilMesure)
            return;
        const int c = std::clamp ((int) std::floor ((avantDb + 150.0f) * 2.0f), 0, nbCases - 1);
        ++compte[(size_t) c];
        baisse[(size_t) c] += avantDb - enDb (niveau);
    };
}

void ImageSpectres::entree (const juce::AudioBuffer<float>& tampon, int64_t position, int n)
{
    // Only what comes after what was seen, and nothing past the end (the
    // silence fed to flush the latency is not the recording).
    const int64_t debut = std::max (position, vusEnEntree);
    const int64_t fin = std::min (position + n, longueur);
    if (fin <= debut)
        return;
    spectreAvant.ajouter (tampon, (int) (debut - position), (int) (fin - debut));
    vusEnEntree = fin;
}

void ImageSpectres::sortie (const juce::AudioBuffer<float>& tampon, int debut, int n)
{
    spectreApres.ajouter (tampon, debut, n);
}

void ImageSpectres::enregistrements (const juce::AudioBuffer<float>& lu, const juce::AudioBuffer<float>& ecrit)
{
    // In slices, so that each output frame finds its input frame still waiting.
    constexpr int tranche = 1 << 16;
    const int n = std::min (lu.getNumSamples(), ecrit.getNumSamples());
    for (int debut = 0; debut < n; debut += tranche)
    {
        const int pris = std::min (tranche, n - debut);
        entree (lu, debut, pris);
        sortie (ecrit, debut, pris);
    }
}

void ImageSpectres::finir()
{
    if (fini)
        return;
    spectreAvant.finir();
    spectreApres.finir();
    fini = true;
}

std::optional<double> ImageSpectres::reductionEntrePhrases() const
{
    // The pauses: the quietest tenth of the frames, and those within 6 dB of
    // the quietest of them (the window's rule, over the whole recording).
    int64_t total = 0;
    for (const auto c : compte)
        total += c;
    if (total < 10)
        return std::nullopt;
    int plancher = 0;
    for (int64_t vus = 0; plancher < nbCases && (vus += compte[(size_t) plancher]) < total / 10;)
        ++plancher;
    int64_t nb = 0;
    double somme = 0.0;
    for (int c = 0; c < std::min (nbCases, plancher + 12); ++c)
    {
        nb += compte[(size_t) c];
        somme += baisse[(size_t) c];
    }
    if (nb < 10)
        return std::nullopt;
    return somme / (double) nb;
}

//==============================================================================
juce::Rectangle<float> ImageSpectres::zoneSpectre (Panneau p)
{
    return { gaucheTrace, hautPremier + (float) p * (hauteurSpectre + ecartSpectres), droiteTrace - gaucheTrace, hauteurSpectre };
}

juce::Rectangle<float> ImageSpectres::zoneNiveaux()
{
    return { gaucheTrace, zoneSpectre (retire).getBottom() + ecartSpectres, droiteTrace - gaucheTrace, hauteurNiveaux };
}

float ImageSpectres::yFrequence (Panneau p, double f, double frequenceEchantillons)
{
    const auto z = zoneSpectre (p);
    const double haute = std::max (40.0, std::min (20000.0, 0.5 * frequenceEchantillons));
    return z.getBottom() - (float) positionFrequence (f, haute) * z.getHeight();
}

juce::Colour ImageSpectres::couleurNiveau (Panneau p, float db)
{
    // Looked up for every point of the picture: the two scales computed once.
    static const auto table = [] {
        std::array<std::array<juce::Colour, 256>, 2> t;
        for (int i = 0; i < 2; ++i)
        {
            const auto g = degrade (i == 0 ? avant : retire);
            for (size_t k = 0; k < 256; ++k)
                t[(size_t) i][k] = g.getColourAtPosition ((double) k / 255.0);
        }
        return t;
    }();
    const auto k = (size_t) juce::jlimit (0, 255, juce::roundToInt (255.0f * (db - dbBas) / (dbHaut - dbBas)));
    return table[p == retire ? 1 : 0][k];
}

namespace
{
    /** A card as the window's: its gradient, its outline. */
    void peindreCarte (juce::Graphics& g, juce::Rectangle<float> r)
    {
        const auto& P = CLAIR;
        g.setGradientFill (juce::ColourGradient (P[19], 0, r.getY(), P[20], 0, r.getBottom(), false));
        g.fillRoundedRectangle (r, 10);
        g.setColour (P[2]);
        g.drawRoundedRectangle (r.reduced (0.5f), 10, 1);
    }

    void peindreTitre (juce::Graphics& g, const juce::String& titre, juce::Rectangle<float> z)
    {
        g.setColour (CLAIR[10]);
        g.setFont (espacee (police (11, true)));
        g.drawText (titre, juce::Rectangle<float> (z.getX(), z.getY() - 20, z.getWidth(), 14), juce::Justification::centredLeft, false);
    }

    /** The colour scale right of a spectrum panel, with its levels. */
    void peindreEchelle (juce::Graphics& g, ImageSpectres::Panneau p, juce::Rectangle<float> z)
    {
        const auto& P = CLAIR;
        const juce::Rectangle<float> barre (z.getRight() + 14, z.getY(), 12, z.getHeight());
        juce::Image echelle (juce::Image::RGB, 1, (int) barre.getHeight(), false);
        for (int y = 0; y < echelle.getHeight(); ++y)
            echelle.setPixelAt (0, y, ImageSpectres::couleurNiveau (p, dbHaut - (dbHaut - dbBas) * ((float) y + 0.5f) / (float) echelle.getHeight()));
        g.drawImage (echelle, barre, juce::RectanglePlacement::stretchToFit);
        g.setColour (P[3]);
        g.drawRect (barre, 1);
        g.setFont (police (11, false));
        for (int db = (int) dbHaut; db >= (int) dbBas; db -= 20)
        {
            const float y = barre.getBottom() - (float) (db - dbBas) / (dbHaut - dbBas) * barre.getHeight();
            g.setColour (P[8]);
            g.drawText (texteDb (db), juce::Rectangle<float> (barre.getRight() + 5, y - 7, 40, 14), juce::Justification::centredLeft, false);
        }
        g.setColour (P[9]);
        g.drawText ("dB", juce::Rectangle<float> (barre.getRight() + 5, barre.getY() - 20, 40, 14), juce::Justification::centredLeft, false);
    }
}

juce::Image ImageSpectres::dessiner (const Legendes& legendes)
{
    finir();
    const auto& P = CLAIR;
    const auto& T = SOMBRE;
    juce::Image image (juce::Image::RGB, largeur, hauteur, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The window's backdrop, with the card's shadow.
    kestrom::decor::Fond fond (decorclair::decor_jpg, (size_t) decorclair::decor_jpgSize);
    fond.definirPanneaux ({ { carte.getX(), carte.getY(), carte.getWidth(), carte.getHeight(), 10 } });
    fond.dessiner (g, largeur, hauteur);

    // Header: the logo, the files, what they hold.
    debruiteur::dessinerLogo (g, { carte.getX(), 36 }, 15.0f, T[36], 0.0f, T[37], T[38]);
    const float xTitre = carte.getX() + 166;
    const auto titre = legendes.entree + utf8 ("  →  ") + legendes.sortie;
    g.setColour (T[5]);
    g.setFont (police (15, true));
    g.drawText (titre, juce::Rectangle<float> (xTitre, 18, 980, 20), juce::Justification::centredLeft, true);
    g.setColour (T[6]);
    g.setFont (police (12, false));
    g.drawText (legendes.description, juce::Rectangle<float> (xTitre, 38, 980, 16), juce::Justification::centredLeft, true);
    g.setColour (T[6]);
    g.setFont (espacee (police (10.5f, true)));
    g.drawText (utf8 ("CE QUE LE NETTOYAGE A RETIRÉ"), juce::Rectangle<float> (carte.getRight() - 400, 22, 400, 28),
                juce::Justification::centredRight, false);

    peindreCarte (g, carte);

    // Legend row, as the window's.
    {
        const juce::Rectangle<float> rangee (carte.getX() + 20, carte.getY() + 14, carte.getWidth() - 40, 18);
        float x = rangee.getX();
        const auto fonte = police (12.5f, false);
        for (const auto& [couleur, texte] : { std::pair { P[23], utf8 ("le son") }, std::pair { P[26], utf8 ("ce qui est retiré") } })
        {
            g.setColour (couleur);
            g.fillRoundedRectangle (x, rangee.getCentreY() - 4.5f, 9, 9, 2);
            g.setColour (P[6]);
            g.setFont (fonte);
            g.drawText (texte, juce::Rectangle<float> (x + 16, rangee.getY(), 300, rangee.getHeight()), juce::Justification::centredLeft, false);
            x += 16 + fonte.getStringWidthFloat (texte) + 26;
        }

        const auto reduction = reductionEntrePhrases();
        const bool mesuree = reduction && *reduction > 0.05;
        const auto valeur = mesuree ? moins + debruiteur::avecVirgule (*reduction, 1) + " dB" : utf8 (SANS_VALEUR);
        const auto fonteValeur = chasse (14, true);
        g.setFont (fonteValeur);
        g.setColour (mesuree ? P[26] : P[7]);
        g.drawText (valeur, rangee, juce::Justification::centredRight, false);
        g.setColour (P[7]);
        g.setFont (police (12.5f, false));
        g.drawText (utf8 ("bruit retiré entre les phrases"),
                    rangee.withTrimmedRight (fonteValeur.getStringWidthFloat (valeur) + 12), juce::Justification::centredRight, false);
    }

    // The three spectrograms: the same grid, the level of each point in its panel's colours.
    const int colonnes = spectreAvant.nbColonnes(), lignes = spectreAvant.nbLignes();
    const double haute = spectreAvant.frequenceHaute();
    const double duree = frequence > 0 ? (double) longueur / frequence : 0.0;
    const double pas = pasTemps (duree);
    const struct
    {
        Panneau panneau;
        const char* titre;
    } panneaux[] = { { avant, "AVANT — LE SON" }, { apres, "APRÈS — LE SON NETTOYÉ" }, { retire, "CE QUI EST RETIRÉ" } };

    const auto lignesTemps = [&] (juce::Rectangle<float> z) {
        g.setColour (P[21]);
        for (double t = pas; duree > 0 && t < duree; t += pas)
            g.fillRect ((float) juce::roundToInt (z.getX() + (float) (t / duree) * z.getWidth()), z.getY(), 1.0f, z.getHeight());
    };

    for (const auto& [panneau, texte] : panneaux)
    {
        const auto z = zoneSpectre (panneau);
        juce::Image points (juce::Image::RGB, colonnes, lignes, false);
        {
            juce::Image::BitmapData pixels (points, juce::Image::BitmapData::writeOnly);
            for (int c = 0; c < colonnes; ++c)
                for (int l = 0; l < lignes; ++l)
                {
                    const double av = spectreAvant.puissance (c, l), ap = spectreApres.puissance (c, l);
                    juce::Colour couleur;
                    if (panneau != retire)
                        couleur = couleurNiveau (panneau, enDb (panneau == avant ? av : ap));
                    else
                    {
                        // As in the window: the sound in grey, what was taken from it in
                        // green over it, as strong as the share of it that went.
                        const double part = ap < gardeMinimale * av ? 1.0 - ap / av : 0.0;
                        const auto son = P[20].interpolatedWith (couleurNiveau (avant, enDb (av)), 0.4f);
                        couleur = son.interpolatedWith (couleurNiveau (retire, enDb (av - ap)), (float) std::sqrt (part));
                    }
                    pixels.setPixelColour (c, lignes - 1 - l, couleur);
                }
        }
        g.drawImage (points, z, juce::RectanglePlacement::stretchToFit);
        peindreTitre (g, utf8 (texte), z);
        peindreEchelle (g, panneau, z);

        // Frequency grid: the window's marks, and its labels with their unit.
        g.setFont (police (11, false));
        for (const double f : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            if (f > haute * 1.0001)
                break;
            const float y = (float) juce::roundToInt (yFrequence (panneau, f, frequence));
            g.setColour (P[21]);
            g.fillRect (z.getX(), y, z.getWidth(), 1.0f);
            g.setColour (P[9]);
            g.drawText (texteFrequence (f), juce::Rectangle<float> (z.getX() - 70, y - 7, 62, 14), juce::Justification::centredRight, false);
        }
        lignesTemps (z);
        g.setColour (P[3]);
        g.drawRect (z, 1);
    }

    // The levels over time, as the window's before/after panel.
    {
        const auto z = zoneNiveaux();
        g.setColour (P[20]);
        g.fillRect (z);
        g.setFont (police (11, false));
        for (int i = 0; i < 5; ++i)
        {
            const int db = -24 * i;
            const float y = (float) juce::roundToInt (z.getBottom() - ((float) db - dbNiveauBas) / -dbNiveauBas * z.getHeight());
            g.setColour (i == 0 ? P[22] : P[21]);
            g.fillRect (z.getX(), y, z.getWidth(), 1.0f);
            if (i % 2 == 0)
            {
                g.setColour (P[8]);
                g.drawText (texteDb (db), juce::Rectangle<float> (z.getX() - 70, y - 7, 62, 14), juce::Justification::centredRight, false);
            }
        }
        // Each column's level as an area, its steps at the column's edges.
        const float largeurColonne = z.getWidth() / (float) colonnes;
        const auto aire = [&] (const Spectrogramme& s) {
            juce::Path chemin;
            chemin.startNewSubPath (z.getX(), z.getBottom());
            for (int c = 0; c < colonnes; ++c)
            {
                const float db = enDb (s.niveau (c));
                const float y = z.getBottom() - juce::jlimit (0.0f, 1.0f, (db - dbNiveauBas) / -dbNiveauBas) * z.getHeight();
                chemin.lineTo (z.getX() + (float) c * largeurColonne, y);
                chemin.lineTo (z.getX() + (float) (c + 1) * largeurColonne, y);
            }
            chemin.lineTo (z.getRight(), z.getBottom());
            chemin.closeSubPath();
            return chemin;
        };
        {
            juce::Graphics::ScopedSaveState etat (g);
            g.reduceClipRegion (z.toNearestInt());
            g.setColour (avecAlpha (P[23], 0x59));
            g.fillPath (aire (spectreAvant));
            g.setColour (avecAlpha (P[26], 0xd9));
            g.fillPath (aire (spectreApres));
        }
        lignesTemps (z);
        g.setColour (P[3]);
        g.drawRect (z, 1);
        peindreTitre (g, utf8 ("NIVEAU AVANT / APRÈS"), z);

        // Time axis under it.
        g.setFont (police (11, false));
        g.setColour (P[9]);
        for (double t = 0; duree > 0 && t <= duree + 1e-9; t += pas)
        {
            const float x = z.getX() + (float) (t / duree) * z.getWidth();
            g.drawText (texteTemps (t, pas), juce::Rectangle<float> (x - 40, z.getBottom() + 5, 80, 14), juce::Justification::centred, false);
        }
    }

    // The settings, as the window's status line.
    g.setColour (P[7]);
    g.setFont (police (12, false));
    g.drawText (texteReglages (legendes.reglages), juce::Rectangle<float> (carte.getX() + 20, carte.getBottom() - 30, carte.getWidth() - 40, 18),
                juce::Justification::centredLeft, true);
    return image;
}

bool ImageSpectres::ecrire (const juce::String& nom, const Legendes& legendes, FichierSortie& fichier, juce::String& erreur)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (dessiner (legendes), png))
    {
        erreur = utf8 ("image impossible à coder en PNG : ") + nom;
        return false;
    }
    if (! fichier.ouvrir (nom, erreur))
        return false;
    if (! fichier.ecrire (png.getData(), png.getDataSize()))
    {
        erreur = utf8 ("écriture impossible (") + raisonSysteme (errno) + ") : " + fichier.nomAffiche();
        fichier.abandonner();
        return false;
    }
    return true;
}

}  // namespace velourin
