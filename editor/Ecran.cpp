#include "editor/Ecran.h"
#include "editor/Raccords.h"
#include "engine/Niveaux.h"
#include "look/Texte.h"
#include "look/Palettes.h"
#include "look/Polices.h"

#include <cmath>
#include <limits>

namespace
{
    // Keeps the logarithms finite: a power of zero reads as -300 dB, the same value that resized
    // puts in the curves. It is also where the decay after playback stops.
    constexpr double epsilon = 1e-30;
    // A full-scale sine centred on a bin has a magnitude of 4096 / 2 times the window's mean of
    // 0.5, that is 1024, so dividing by this square puts it at 0 dB. It must follow any change of
    // the transform's size or window.
    constexpr double echelleFenetre = 1024.0 * 1024.0;  // squared coherent gain of the 4096-point Hann window
    // Three decibels above the bottom of the spectrum scale; a column over it counts as sound
    // being present.
    constexpr float niveauSilence = -117.0f;
    // The bottom of the history scale; levels at or below it draw nothing.
    constexpr float basHistorique = -96.0f;
    // Levels at or below this are taken as not measured, and are left out of the averages and the
    // noise curve.
    constexpr float seuilMesure = -140.0f;
    // At 10 ms per entry, the last 1.5 seconds.
    constexpr int colonnesEntrePhrases = 150;

    const juce::String moins = utf8 (SIGNE_MOINS);

    /** Frequency at a normalised position of the log axis: 20 Hz to 20 kHz. */
    double frequenceA (double t) { return 20.0 * std::pow (1000.0, juce::jmin (t, 1.0)); }

    juce::Colour avecAlpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

    float frequenceEchantillonnage (const Raccords& r)
    {
        const double frequence = r.hote().getSampleRate();
        return frequence > 0.0 ? (float) frequence : 48000.0f;
    }
}

DebruiteurEditor::Ecran::Ecran (Raccords& r)
    : raccords (r), publie (r.publication()), fft (ordreFft), fenetre ((size_t) tailleFft), travail ((size_t) (2 * tailleFft))
{
    setOpaque (true);
    for (int i = 0; i < tailleFft; ++i)
    {
        fenetre[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / tailleFft));
        sommeFenetre2 += (double) fenetre[(size_t) i] * fenetre[(size_t) i];
    }
    bruitUtilise.reserve (8192);
    chemin.preallocateSpace (4 * 1200);
    cheminRetire.preallocateSpace (4 * 2400);
}

void DebruiteurEditor::Ecran::resized()
{
    fondFixe = {};
    const float W = (float) getWidth(), H = (float) getHeight();
    zoneSpectre = { 44.0f, 54.0f, 548.0f, H - 80.0f };
    zoneHistorique = { 644.0f, 54.0f, W - 660.0f, H - 80.0f };

    const auto n = (size_t) zoneSpectre.getWidth();
    dbAvant.assign (n, (float) debruiteur::puissanceNulleDb);
    dbApres.assign (n, (float) debruiteur::puissanceNulleDb);
    dbBruit.assign (n, (float) debruiteur::puissanceNulleDb);
    puissanceAvant.assign (n, 0.0);
    puissanceApres.assign (n, 0.0);
    for (auto* h : { &historiqueAvant, &historiqueApres })
        for (auto& v : *h)
        {
            v.clear();
            v.reserve (n);
        }
    colonnes.assign (n, {});
    frequenceColonnes = 0.0;
}

// 20 Hz falls on the left edge, 632 Hz in the middle and 20 kHz on the right edge. The result is
// not clamped, so higher frequencies land outside the zone, and hz must be above zero.
float DebruiteurEditor::Ecran::xFrequence (float hz) const
{
    return zoneSpectre.getX() + zoneSpectre.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
}

// The scale runs from -120 dB at the bottom to -20 dB at the top, and anything beyond is held at
// the edge. With a bottom at 210 and a height of 156, -70 dB gives y 132.
float DebruiteurEditor::Ecran::yNiveau (float db) const
{
    return zoneSpectre.getBottom() - juce::jlimit (0.0f, 1.0f, (db + 120.0f) / 100.0f) * zoneSpectre.getHeight();
}

//==============================================================================
void DebruiteurEditor::Ecran::preparerColonnes (double frequence)
{
    const int n = (int) colonnes.size();
    const double bins = tailleFft / frequence;
    for (int i = 0; i < n; ++i)
    {
        const double f0 = frequenceA ((double) i / n), f1 = frequenceA ((double) (i + 1) / n);
        const double b0 = f0 * bins, b1 = f1 * bins;
        auto& c = colonnes[(size_t) i];
        c.interpolee = b1 - b0 < 1.0;
        if (c.interpolee)
        {
            // Narrower than a bin: read between the two bins around the column's centre.
            const double h = juce::jlimit (1.0, (double) (tailleFft / 2 - 2), std::sqrt (f0 * f1) * bins);
            c.k = (int) h;
            c.a = (float) (h - c.k);
        }
        else
        {
            c.k0 = juce::jmin (tailleFft / 2 - 1, juce::jmax (1, (int) std::floor (b0)));
            c.k1 = juce::jmin (tailleFft / 2 - 1, juce::jmax (1, (int) std::ceil (b1)));
        }
    }
    frequenceColonnes = frequence;
}

void DebruiteurEditor::Ecran::analyserAnneau (const std::array<std::atomic<float>, Publication::tailleAnneau>& anneau,
                                              int position, std::array<std::vector<double>, nbTrames>& historique,
                                              std::vector<double>& puissance)
{
    const int debut = position - tailleFft;
    for (int i = 0; i < tailleFft; ++i)
        travail[(size_t) i] = anneau[(size_t) ((debut + i) & Publication::masqueAnneau)].load (std::memory_order_relaxed)
                              * fenetre[(size_t) i];
    std::fill (travail.begin() + tailleFft, travail.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (travail.data(), false);

    const auto n = colonnes.size();
    auto& trame = historique[(size_t) emplacement];
    trame.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto& c = colonnes[i];
        double p = 0.0;
        if (c.interpolee)
        {
            const double x0 = travail[(size_t) c.k], x1 = travail[(size_t) c.k + 1];
            p = (1.0 - c.a) * x0 * x0 + c.a * x1 * x1;
        }
        else if (c.k1 >= c.k0)
        {
            for (int k = c.k0; k <= c.k1; ++k)
                p += (double) travail[(size_t) k] * travail[(size_t) k];
            p /= (c.k1 - c.k0 + 1);
        }
        trame[i] = p;
    }

    // The average of the frames held so far (one to four).
    for (size_t i = 0; i < n; ++i)
    {
        double somme = 0.0;
        int nb = 0;
        for (const auto& h : historique)
            if (h.size() == n)
            {
                somme += h[i];
                ++nb;
            }
        puissance[i] = nb > 0 ? somme / nb : 0.0;
    }
}

// Smooths with weights of 1/4, 1/2 and 1/4 before taking the logarithm, and the end columns stand
// in for their missing neighbour. A lone peak drops by 3 dB and spreads to each side at 6 dB below
// its height. Working on powers keeps the decibel value of silence from dragging the result down.
void DebruiteurEditor::Ecran::versDb (const std::vector<double>& p, std::vector<float>& db)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double gauche = p[i > 0 ? i - 1 : i], droite = p[i + 1 < n ? i + 1 : i];
        const double lisse = 0.5 * p[i] + 0.25 * gauche + 0.25 * droite;
        db[i] = (float) (10.0 * std::log10 (lisse / echelleFenetre + epsilon));
    }
}

bool DebruiteurEditor::Ecran::actualiserCourbeBruit (double frequence)
{
    const double pas = raccords.copierBruitUtilise (bruitUtilise);
    apprisInstalle = raccords.apprisInstalle();

    const auto& psd = bruitUtilise;
    if (pas <= 0.0 || psd.size() < 2)
    {
        const bool changement = courbePresente;
        courbePresente = false;
        return changement;
    }

    const bool etaitPresente = courbePresente;
    courbePresente = true;
    bool bouge = ! etaitPresente;
    const int n = (int) dbBruit.size();
    const int dernier = (int) psd.size() - 2;
    // The density turned into the expected squared magnitude of this display's own transform.
    const double facteur = frequence * sommeFenetre2 / echelleFenetre;
    for (int i = 0; i < n; ++i)
    {
        const float fc = (float) std::sqrt (frequenceA ((double) i / n) * frequenceA ((double) (i + 1) / n));
        const float q = fc / (float) pas;
        const int k = juce::jlimit (0, dernier, (int) q);
        const float a = juce::jlimit (0.0f, 1.0f, q - (float) k);
        const double d = (1.0 - a) * psd[(size_t) k] + a * psd[(size_t) k + 1];
        const float db = (float) (10.0 * std::log10 (d * facteur + epsilon));
        bouge = bouge || std::abs (db - dbBruit[(size_t) i]) > 0.05f;
        dbBruit[(size_t) i] = db;
    }
    return bouge;
}

void DebruiteurEditor::Ecran::actualiser()
{
    bool redessiner = false;

    // 1. A new 10 ms history entry.
    const int n = publie.nbHistorique.load (std::memory_order_acquire);
    if (n != derniereFenetre)
    {
        derniereFenetre = n;
        redessiner = true;
    }

    // 2. The parameters drawn by the display.
    const auto r = raccords.reglagesEnCours();
    const int mode = r.ronflement, harm = r.harmoniques;
    const bool ada = r.adaptatif, ecou = r.ecoute, appr = r.apprendre;
    if (mode != modeRonflement || harm != harmoniques || ada != adaptatif || ecou != ecoute || appr != apprendre)
        redessiner = true;
    modeRonflement = mode;
    harmoniques = harm;
    adaptatif = ada;
    ecoute = ecou;
    apprendre = appr;

    // 3. Spectra.
    const float frequence = frequenceEchantillonnage (raccords);
    const int pos = publie.positionAnneau.load (std::memory_order_acquire);
    if (pos == dernierePosition)
    {
        // Playback stopped: keep the last shape briefly, then let it sink.
        if (ticsImmobiles++ >= 3)
        {
            bool decroit = false;
            for (auto* puissance : { &puissanceAvant, &puissanceApres })
                for (auto& x : *puissance)
                    if (x > epsilon)
                    {
                        x *= 0.82;
                        decroit = true;
                    }
            for (auto* h : { &historiqueAvant, &historiqueApres })
                for (auto& trame : *h)
                    trame.clear();
            redessiner = redessiner || decroit;
        }
    }
    else
    {
        dernierePosition = pos;
        ticsImmobiles = 0;
        if (! colonnes.empty())
        {
            if (frequenceColonnes != (double) frequence)
                preparerColonnes (frequence);
            analyserAnneau (publie.anneauAvant, pos, historiqueAvant, puissanceAvant);
            analyserAnneau (publie.anneauApres, pos, historiqueApres, puissanceApres);
            emplacement = (emplacement + 1) % nbTrames;
        }
        redessiner = true;
    }
    if (! colonnes.empty())
    {
        versDb (puissanceAvant, dbAvant);
        versDb (puissanceApres, dbApres);
    }

    // 4. Noise curve.
    redessiner = actualiserCourbeBruit (frequence) || redessiner;

    if (redessiner)
        repaint();
}

//==============================================================================
juce::String DebruiteurEditor::Ecran::conseil (bool appr, bool ecou, bool ada, bool appris, float secondes)
{
    if (appr)
        return utf8 ("LEARN : joue un passage SANS voix… ") + debruiteur::avecVirgule (secondes, 1)
               + utf8 (" s — reclique pour garder ce bruit");
    if (ecou)
        return utf8 ("LISTEN : tu n'entends que ce qui est retiré (le bruit, le ronflement)");
    if (ada || appris)
        return {};
    return utf8 ("Aucun bruit appris : clique sur LEARN pendant un passage sans voix (ou allume ADAPTIVE)");
}

float DebruiteurEditor::Ecran::reductionEntrePhrases (int m) const
{
    const int total = publie.nbHistorique.load (std::memory_order_acquire);
    const int j0 = total - m;
    const int debut = juce::jmax (0, m - colonnesEntrePhrases);

    float plancher = std::numeric_limits<float>::max();
    for (int c = debut; c < m; ++c)
    {
        if (j0 + c < 0)
            continue;
        const float avant = publie.historiqueAvantDb[(size_t) ((j0 + c) & Publication::masqueHistorique)].load (std::memory_order_relaxed);
        if (avant > seuilMesure)
            plancher = juce::jmin (plancher, avant);
    }
    if (plancher == std::numeric_limits<float>::max())
        return 0.0f;

    // The quiet entries lie within 6 dB of the quietest: the pauses between phrases.
    const float seuil = plancher + 6.0f;
    double somme = 0.0;
    int nb = 0;
    for (int c = debut; c < m; ++c)
    {
        if (j0 + c < 0)
            continue;
        const auto e = (size_t) ((j0 + c) & Publication::masqueHistorique);
        const float avant = publie.historiqueAvantDb[e].load (std::memory_order_relaxed);
        if (avant > seuilMesure && avant < seuil)
        {
            somme += avant - publie.historiqueApresDb[e].load (std::memory_order_relaxed);
            ++nb;
        }
    }
    return nb >= 10 ? (float) (somme / nb) : 0.0f;
}

//==============================================================================
void DebruiteurEditor::Ecran::paint (juce::Graphics& g)
{
    // The card, the grids and their labels change only with the size, the
    // scale or the palette: composed once, over the window's own backdrop at
    // this place (the card's rounded corners show it), and drawn as one
    // opaque image, so that the window never paints under the display.
    const float s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int lp = juce::roundToInt ((float) getWidth() * s), hp = juce::roundToInt ((float) getHeight() * s);
    if (lp < 1 || hp < 1)
        return;
    if (fondFixe.getWidth() != lp || fondFixe.getHeight() != hp || paletteFondFixe != paletteActuelle)
    {
        fondFixe = juce::Image (juce::Image::RGB, lp, hp, true);
        juce::Graphics gf (fondFixe);
        gf.addTransform (juce::AffineTransform::scale (s));
        if (auto* parent = getParentComponent())
        {
            juce::Graphics::ScopedSaveState etat (gf);
            gf.reduceClipRegion (getLocalBounds());
            gf.setOrigin (-getPosition());
            parent->paint (gf);
        }
        peindreCarte (gf);
        peindreGrille (gf);
        paletteFondFixe = paletteActuelle;
    }
    if (lp == getWidth() && hp == getHeight())
        g.drawImageAt (fondFixe, 0, 0);
    else
        g.drawImageTransformed (fondFixe, juce::AffineTransform::scale ((float) getWidth() / (float) lp, (float) getHeight() / (float) hp));

    // The switches are read live: a click shows at the next paint, not the next tick.
    const auto r = raccords.reglagesEnCours();
    peindreMarqueurs (g, r.ronflement, r.harmoniques);
    peindreCourbes (g, r.ecoute);
    peindreHistorique (g);
    peindreLegende (g, r.adaptatif, reductionEntrePhrases ((int) zoneHistorique.getWidth()));
    peindreConseils (g, r.apprendre, r.ecoute, r.adaptatif);
}

void DebruiteurEditor::Ecran::peindreCarte (juce::Graphics& g)
{
    const auto& P = palette();
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (P[19], 0, 0, P[20], 0, H, false));
    g.fillRoundedRectangle (0, 0, W, H, 10);
    g.setColour (P[2]);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 10, 1);
}

void DebruiteurEditor::Ecran::peindreGrille (juce::Graphics& g)
{
    const auto& P = palette();
    const auto z = zoneSpectre;
    const float bas = z.getBottom();

    g.setFont (police (10, false));
    for (int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const float x = (float) juce::roundToInt (xFrequence ((float) f));
        g.setColour (P[21]);
        g.fillRect (x, z.getY(), 1.0f, z.getHeight());
        g.setColour (P[9]);
        g.drawText (f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f),
                    juce::Rectangle<float> (x - 20, bas + 4, 40, 13), juce::Justification::centred, false);
    }

    for (int i = 0; i < 4; ++i)
    {
        const int db = -40 - 20 * i;
        const float y = (float) juce::roundToInt (bas - (0.8f - 0.2f * (float) i) * z.getHeight());
        g.setColour (P[21]);
        g.fillRect (z.getX(), y, z.getWidth(), 1.0f);
        g.setColour (P[8]);
        g.drawText (moins + juce::String (-db), juce::Rectangle<float> (z.getX() - 40, y - 7, 34, 13),
                    juce::Justification::centredRight, false);
    }

    g.setColour (P[10]);
    g.setFont (espacee (police (9, true)));
    g.drawText ("SPECTRE EN DIRECT", juce::Rectangle<float> (z.getX(), z.getY() - 16, 200, 12), juce::Justification::centredLeft, false);

    // The before/after panel's grid and title.
    const auto h = zoneHistorique;
    g.setFont (police (10, false));
    for (int i = 0; i < 5; ++i)
    {
        const int db = -24 * i;
        const float yl = (float) juce::roundToInt (h.getBottom() - juce::jlimit (0.0f, 1.0f, ((float) db + 96.0f) / 96.0f) * h.getHeight());
        g.setColour (i == 0 ? P[22] : P[21]);
        g.fillRect (h.getX(), yl, h.getWidth(), 1.0f);
        g.setColour (P[8]);
        g.drawText (db == 0 ? juce::String ("0") : moins + juce::String (-db),
                    juce::Rectangle<float> (h.getX() - 40, yl - 7, 34, 13), juce::Justification::centredRight, false);
    }
    g.setColour (P[10]);
    g.setFont (espacee (police (9, true)));
    g.drawText (utf8 ("AVANT / APRÈS — 3 S"), juce::Rectangle<float> (h.getX(), h.getY() - 16, h.getWidth(), 12),
                juce::Justification::centredLeft, false);
}

// Marks the first nb multiples of the hum frequency, 50 Hz for mode 1 and 60 Hz for mode 2; any
// other mode draws nothing.
void DebruiteurEditor::Ecran::peindreMarqueurs (juce::Graphics& g, int mode, int nb)
{
    if (mode != 1 && mode != 2)
        return;
    const auto& P = palette();
    const auto z = zoneSpectre;
    const float fondamentale = mode == 1 ? 50.0f : 60.0f;
    for (int k = 1; k <= nb; ++k)
    {
        const float x = xFrequence (fondamentale * (float) k);
        if (x > z.getRight())
            break;
        g.setColour (avecAlpha (P[26], 0x38));
        // The lines start 34 pixels down, just under the hint pill, which begins at 10 and is 24
        // high.
        g.fillRect ((float) juce::roundToInt (x), z.getY() + 34, 1.0f, z.getHeight() - 34);
        g.setColour (avecAlpha (P[26], 0xd9));
        g.fillEllipse (juce::Rectangle<float> (5, 5).withCentre ({ x, z.getBottom() - 4 }));
    }
}

void DebruiteurEditor::Ecran::peindreCourbes (juce::Graphics& g, bool ecou)
{
    const auto& P = palette();
    const auto z = zoneSpectre;
    const float x = z.getX(), bas = z.getBottom();
    const int n = (int) dbAvant.size();
    if (n == 0)
        return;

    juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (z.toNearestInt());

    // The incoming sound: a light area under a grey line.
    chemin.clear();
    chemin.startNewSubPath (x, bas);
    for (int i = 0; i < n; ++i)
        chemin.lineTo (x + (float) i, yNiveau (dbAvant[(size_t) i]));
    chemin.lineTo (x + z.getWidth(), bas);
    chemin.closeSubPath();
    g.setGradientFill (juce::ColourGradient (avecAlpha (P[23], 0x42), 0, z.getY(), avecAlpha (P[23], 0x0d), 0, bas, false));
    g.fillPath (chemin);

    chemin.clear();
    chemin.startNewSubPath (x, yNiveau (dbAvant[0]));
    for (int i = 1; i < n; ++i)
        chemin.lineTo (x + (float) i, yNiveau (dbAvant[(size_t) i]));
    g.setColour (avecAlpha (P[23], 0xb2));
    g.strokePath (chemin, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // What is removed: between the incoming line and the lower of the two lines.
    cheminRetire.clear();
    cheminRetire.startNewSubPath (x, yNiveau (dbAvant[0]));
    for (int i = 1; i < n; ++i)
        cheminRetire.lineTo (x + (float) i, yNiveau (dbAvant[(size_t) i]));
    for (int i = n - 1; i >= 0; --i)
        cheminRetire.lineTo (x + (float) i, juce::jmax (yNiveau (dbAvant[(size_t) i]), yNiveau (dbApres[(size_t) i])));
    cheminRetire.closeSubPath();
    g.setColour (avecAlpha (P[26], ecou ? 0xbf : 0x80));
    g.fillPath (cheminRetire);

    chemin.clear();
    chemin.startNewSubPath (x, yNiveau (dbApres[0]));
    for (int i = 1; i < n; ++i)
        chemin.lineTo (x + (float) i, yNiveau (dbApres[(size_t) i]));
    g.setColour (P[27]);
    g.strokePath (chemin, juce::PathStrokeType (1.5f));

    sonPresent = false;
    for (float d : dbAvant)
        if (d > niveauSilence)
        {
            sonPresent = true;
            break;
        }

    if (courbePresente)
    {
        chemin.clear();
        bool ouvert = false;
        for (int i = 0; i < n; i += 2)
        {
            const float d = dbBruit[(size_t) i];
            if (d < seuilMesure)
            {
                ouvert = false;
                continue;
            }
            const juce::Point<float> p (x + (float) i, yNiveau (d));
            if (ouvert)
                chemin.lineTo (p);
            else
                chemin.startNewSubPath (p);
            ouvert = true;
        }
        peindrePointilles (g, 1.4f, 5.0f, 3.5f, avecAlpha (P[25], 0xd9));
    }
}

void DebruiteurEditor::Ecran::peindreHistorique (juce::Graphics& g)
{
    const auto& P = palette();
    const auto z = zoneHistorique;
    const float bas = z.getBottom();
    auto y = [&z, bas] (float db) { return bas - juce::jlimit (0.0f, 1.0f, (db + 96.0f) / 96.0f) * z.getHeight(); };

    const int m = (int) z.getWidth();
    const int j0 = publie.nbHistorique.load (std::memory_order_acquire) - m;
    // The bars go in two passes of whole-pixel rectangles, which the software
    // renderer fills directly (a list of fractional ones would be scan-converted).
    auto haut = [&y] (float db) { return juce::roundToInt (y (db)); };
    const int xPanneau = juce::roundToInt (z.getX()), basPanneau = juce::roundToInt (bas);
    for (int passe = 0; passe < 2; ++passe)
    {
        const auto& niveaux = passe == 0 ? publie.historiqueAvantDb : publie.historiqueApresDb;
        g.setColour (passe == 0 ? avecAlpha (P[23], 0x59) : avecAlpha (P[26], 0xd9));
        for (int c = juce::jmax (0, -j0); c < m; ++c)
        {
            const float niveau = niveaux[(size_t) ((j0 + c) & Publication::masqueHistorique)].load (std::memory_order_relaxed);
            if (niveau > basHistorique)
            {
                const int yHaut = haut (niveau);
                g.fillRect (xPanneau + c, yHaut, 1, basPanneau - yHaut);
            }
        }
    }

    chemin.clear();
    bool ouvert = false;
    for (int c = juce::jmax (0, -j0); c < m; ++c)
    {
        const float x = z.getX() + (float) c;
        const float r = publie.historiqueBruitDb[(size_t) ((j0 + c) & Publication::masqueHistorique)].load (std::memory_order_relaxed);
        if (r > basHistorique)
        {
            if (ouvert)
                chemin.lineTo (x, y (r));
            else
                chemin.startNewSubPath (x, y (r));
            ouvert = true;
        }
        else
        {
            ouvert = false;
        }
    }

    peindrePointilles (g, 1.2f, 4.0f, 3.0f, avecAlpha (P[25], 0xbf));
}

void DebruiteurEditor::Ecran::peindrePointilles (juce::Graphics& g, float epaisseur, float trait, float espace, juce::Colour couleur)
{
    const float tirets[] = { trait, espace };
    pointilles.clear();
    juce::PathStrokeType (epaisseur).createDashedStroke (pointilles, chemin, tirets, 2);
    g.setColour (couleur);
    g.fillPath (pointilles);
}

void DebruiteurEditor::Ecran::peindreLegende (juce::Graphics& g, bool ada, float reductionPhrases)
{
    const auto& P = palette();
    const juce::Rectangle<float> rangee (16, 10, (float) getWidth() - 32, 16);
    const auto fonte = police (11.5f, false);
    g.setFont (fonte);

    struct Element
    {
        juce::Colour couleur;
        bool tirets;
        juce::String texte;
    };
    const Element elements[] = {
        { P[23], false, "le son" },
        { P[26], false, utf8 ("ce qui est retiré") },
        { P[25], true, apprisInstalle && ! ada ? "le bruit appris" : "le bruit suivi" },
    };

    float x = rangee.getX();
    const float cy = rangee.getCentreY();
    for (const auto& e : elements)
    {
        const float reste = rangee.getRight() - x;
        if (reste <= 0)
            break;
        g.setColour (e.couleur);
        if (e.tirets)
        {
            juce::Path ligne, pointille;
            ligne.startNewSubPath (x, cy);
            ligne.lineTo (x + 10, cy);
            const float t[] = { 3.0f, 2.0f };
            juce::PathStrokeType (1.6f).createDashedStroke (pointille, ligne, t, 2);
            g.fillPath (pointille);
        }
        else
        {
            g.fillRoundedRectangle (x, cy - 4, 8, 8, 2);
        }
        const float largeurTexte = fonte.getStringWidthFloat (e.texte);
        g.setColour (P[6]);
        g.drawText (e.texte, juce::Rectangle<float> (x + 15, rangee.getY(), juce::jmax (0.0f, reste - 15), rangee.getHeight()),
                    juce::Justification::centredLeft, true);
        x += juce::jmin (reste, largeurTexte + 33);
    }

    const bool mesure = reductionPhrases > 0.05f;
    const juce::String valeur = mesure ? moins + debruiteur::avecVirgule (reductionPhrases, 1) + " dB" : utf8 (SANS_VALEUR);
    const auto fonteValeur = chasse (12, true);
    g.setFont (fonteValeur);
    g.setColour (mesure ? P[26] : P[7]);
    g.drawText (valeur, rangee, juce::Justification::centredRight, false);

    const float largeurValeur = fonteValeur.getStringWidthFloat (valeur);
    g.setFont (police (11, false));
    g.setColour (P[7]);
    g.drawText (utf8 ("bruit retiré entre les phrases"),
                rangee.withWidth (rangee.getWidth() - juce::jmin (rangee.getWidth(), largeurValeur + 10)),
                juce::Justification::centredRight, false);
}

void DebruiteurEditor::Ecran::peindreConseils (juce::Graphics& g, bool appr, bool ecou, bool ada)
{
    const auto& P = palette();
    const auto z = zoneSpectre;

    const auto texte = conseil (appr, ecou, ada, apprisInstalle,
                                raccords.secondesApprises());
    if (texte.isNotEmpty())
    {
        const auto fonte = police (12, true);
        const float largeur = juce::jmin (fonte.getStringWidthFloat (texte) + 28.0f, z.getWidth() - 8.0f);
        const juce::Rectangle<float> pilule (z.getCentreX() - largeur / 2.0f, z.getY() + 10, largeur, 24);
        g.setColour (P[31]);
        g.fillRoundedRectangle (pilule, 12);
        g.setColour (appr ? P[27] : P[26]);
        g.drawRoundedRectangle (pilule.getX() + 0.5f, pilule.getY() + 0.5f, largeur - 1, 23, 12, 1);
        g.setColour (P[5]);
        g.setFont (fonte);
        g.drawFittedText (texte, pilule.reduced (10, 0).toNearestInt(), juce::Justification::centred, 1);
    }

    if (! sonPresent)
    {
        const auto message = utf8 ("Joue ta piste : ce qui est retiré apparaît ici, en vert.");
        const auto fonte = police (13, false);
        const float largeur = fonte.getStringWidthFloat (message) + 36.0f;
        const auto pilule = juce::Rectangle<float> (largeur, 30).withCentre (z.getCentre());
        g.setColour (P[19]);
        g.fillRoundedRectangle (pilule, 15);
        g.setColour (P[3]);
        g.drawRoundedRectangle (pilule, 15, 1);
        g.setColour (P[6]);
        g.setFont (fonte);
        g.drawText (message, pilule, juce::Justification::centred, false);
    }
}
