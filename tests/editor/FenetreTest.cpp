// The plug-in window as a person sees it: the real editor, rendered to an
// image under a (virtual) X display, on a processor that has played sound.

#include "tests/Allocations.h"
#include "tests/Fenetre.h"
#include "look/Palettes.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace essai;

TEST (Fenetre, CreateEditorDonneLaFenetreASaTailleEtSaDisposition)
{
    Fenetre f;
    EXPECT_TRUE (f.processeur().hasEditor());
    ASSERT_NE (f.editeur, nullptr);
    auto& e = f.e();
    EXPECT_EQ (e.getWidth(), 980);
    EXPECT_EQ (e.getHeight(), 624);
    EXPECT_FALSE (e.isResizable());

    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> attendus[] = {
        { e.zoneEntete, { 16, 12, 948, 36 } },
        { e.zoneEcran, { 16, 56, 948, 236 } },
        { e.zoneBoutons, { 16, 302, 948, 252 } },
        { e.zoneStatut, { 22, 560, 936, 18 } },
        { e.boutonAuto->getBounds(), { 768, 14, 196, 32 } },
        { e.ecran->getBounds(), { 16, 56, 948, 236 } },
        { e.reduction->getBounds(), { 40, 312, 226, 236 } },
        { e.sensibilite->getBounds(), { 308, 316, 130, 128 } },
        { e.lissage->getBounds(), { 438, 316, 130, 128 } },
        { e.harmoniques->getBounds(), { 568, 316, 130, 128 } },
        { e.mix->getBounds(), { 698, 316, 130, 128 } },
        { e.sortie->getBounds(), { 828, 316, 130, 128 } },
        { e.ronflement->getBounds(), { 314, 472, 196, 72 } },
        { e.adaptatif->getBounds(), { 534, 472, 122, 72 } },
        { e.apprendre->getBounds(), { 680, 472, 134, 72 } },
        { e.ecoute->getBounds(), { 838, 472, 122, 72 } },
        // Only the square around the knob takes the mouse.
        { e.reduction->slider.getBounds(), { 50, 41, 126, 126 } },
        { e.sortie->slider.getBounds(), { 32, 25, 66, 66 } },
    };
    for (const auto& [vu, attendu] : attendus)
        EXPECT_EQ (vu, attendu) << vu.toString() << " instead of " << attendu.toString();

    EXPECT_EQ (e.ecran->zoneSpectre, juce::Rectangle<float> (44, 54, 548, 156));
    EXPECT_EQ (e.ecran->zoneHistorique, juce::Rectangle<float> (644, 54, 288, 156));
    EXPECT_EQ (paletteActuelle, &CLAIR);
}

TEST (Fenetre, ChaqueControleASonInfobulleEnFrancais)
{
    Fenetre f;
    auto& e = f.e();
    const std::pair<juce::SettableTooltipClient*, const char*> debuts[] = {
        { e.ecran.get(), "À gauche, le spectre en direct" },
        { e.reduction.get(), "Reduction : " },
        { e.sensibilite.get(), "Sensitivity : " },
        { e.lissage.get(), "Smoothing : " },
        { e.harmoniques.get(), "Harmonics : " },
        { e.mix.get(), "Mix : " },
        { e.sortie.get(), "Output : le volume de sortie." },
        { e.ronflement.get(), "Hum : " },
        { e.adaptatif.get(), "Adaptive : " },
        { e.ecoute.get(), "Listen : " },
        { e.apprendre.get(), "Learn : " },
        { e.boutonAuto.get(), "Auto : lance la lecture et clique." },
    };
    for (const auto& [c, debut] : debuts)
        EXPECT_TRUE (c->getTooltip().startsWith (utf8 (debut))) << c->getTooltip();
    EXPECT_TRUE (e.ronflement->getTooltip().contains (utf8 ("le « bzzz » d'un câble")));
}

namespace
{
    /** The tip the tooltip window shows for a point of the editor: the
        framework's window asks the component under the mouse alone (the one
        that takes the mouse there) and shows nothing when it has no tip. */
    juce::String infobulleA (DebruiteurEditor& e, juce::Point<int> p)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (e.getComponentAt (p));
        return client != nullptr ? client->getTooltip() : juce::String();
    }
}

TEST (Fenetre, ChaqueInfobulleSAfficheSurToutLeControle)
{
    Fenetre f;
    auto& e = f.e();
    e.setVisible (true);

    using C = juce::Component;
    using S = juce::SettableTooltipClient;
    // (control, points in its own coordinates: the knob or face, the title, the value or sub-label)
    const std::tuple<const char*, C*, S*, std::vector<juce::Point<int>>> cas[] = {
        { "REDUCTION", e.reduction.get(), e.reduction.get(), { { 113, 104 }, { 113, 60 }, { 113, 8 }, { 113, 190 }, { 113, 210 } } },
        { "SENSITIVITY", e.sensibilite.get(), e.sensibilite.get(), { { 65, 58 }, { 65, 8 }, { 65, 104 } } },
        { "SMOOTHING", e.lissage.get(), e.lissage.get(), { { 65, 58 }, { 40, 40 } } },
        { "HARMONICS", e.harmoniques.get(), e.harmoniques.get(), { { 65, 58 }, { 85, 75 } } },
        { "MIX", e.mix.get(), e.mix.get(), { { 65, 58 } } },
        { "OUTPUT", e.sortie.get(), e.sortie.get(), { { 65, 58 }, { 65, 104 } } },
        { "HUM", e.ronflement.get(), e.ronflement.get(), { { 30, 38 }, { 98, 38 }, { 170, 38 }, { 98, 8 }, { 98, 64 } } },
        { "ADAPTIVE", e.adaptatif.get(), e.adaptatif.get(), { { 61, 38 }, { 61, 8 } } },
        { "LISTEN", e.ecoute.get(), e.ecoute.get(), { { 61, 38 } } },
        { "LEARN", e.apprendre.get(), e.apprendre.get(), { { 67, 38 }, { 67, 8 } } },
        { "AUTO", e.boutonAuto.get(), e.boutonAuto.get(), { { 98, 16 }, { 10, 16 } } },
        { "screen", e.ecran.get(), e.ecran.get(), { { 300, 130 }, { 800, 130 } } },
    };
    for (const auto& [nom, composant, client, points] : cas)
    {
        ASSERT_TRUE (client->getTooltip().isNotEmpty()) << nom;
        for (const auto p : points)
            EXPECT_EQ (infobulleA (e, composant->getPosition() + p), client->getTooltip()) << nom << " at " << p.toString();
    }
}

TEST (Fenetre, LeSuiviDApparenceNeSignaleQueLesChangementsEtLaFenetreResteClaire)
{
    paletteActuelle = &SOMBRE;
    Fenetre f;
    EXPECT_EQ (paletteActuelle, &CLAIR);

    std::vector<bool> recus;
    kestrom::theme::Suivi suivi ([&recus] (bool sombre) { recus.push_back (sombre); });
    suivi.darkModeSettingChanged();
    EXPECT_TRUE (recus.empty());
    const bool os = suivi.sombre;
    suivi.sombre = ! os;
    suivi.darkModeSettingChanged();
    EXPECT_EQ (recus, std::vector<bool> { os });
}

//==============================================================================
TEST (Fenetre, LigneDEtatAvantPreparation32MsSansBruitDeFond)
{
    DebruiteurProcessor p;
    std::unique_ptr<DebruiteurEditor> e (dynamic_cast<DebruiteurEditor*> (p.createEditor()));
    e->timerCallback();
    EXPECT_EQ (e->ligneStatut(), utf8 ("latence 32,0 ms (compensée par le logiciel)"));
    EXPECT_EQ (e->partieDroiteStatut(), "latence 32,0 ms");

    // A rate given without a preparation (a Standalone without audio device) reports no latency yet.
    p.setRateAndBufferSizeDetails (44100.0, 512);
    EXPECT_EQ (e->partieDroiteStatut(), "latence 32,0 ms");
}

TEST (Fenetre, LigneDEtatLatenceReellePuisBruitDeFondUneFoisMesure)
{
    Fenetre f (22050.0);  // a window of 704 samples: 31,9 ms
    EXPECT_EQ (f.e().ligneStatut(), utf8 ("latence 31,9 ms (compensée par le logiciel)"));

    f.jouer (bruitBlanc (22050 * 2, -60.0));
    const auto ligne = f.e().ligneStatut();
    EXPECT_TRUE (ligne.startsWith (utf8 ("bruit de fond \u2212"))) << ligne;
    EXPECT_TRUE (ligne.endsWith (utf8 (" dBFS · latence 31,9 ms (compensée par le logiciel)"))) << ligne;
}

namespace
{
    /** Keeps the areas of the editor asked to be repainted, where the screen
        would be told to paint them again. */
    struct Repeints : juce::CachedComponentImage
    {
        std::vector<juce::Rectangle<int>> zones;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            zones.push_back ({ 0, 0, 1 << 16, 1 << 16 });
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& zone) override
        {
            zones.push_back (zone);
            return false;
        }
        void releaseResources() override {}

        bool touchent (juce::Rectangle<int> zone) const
        {
            return std::any_of (zones.begin(), zones.end(), [zone] (auto z) { return z.intersects (zone); });
        }
    };

    /** The noise floor shown on a status line, in dB; NAN when it shows none. */
    float bruitAffiche (const juce::String& ligne)
    {
        const auto debut = utf8 ("bruit de fond ");
        if (! ligne.startsWith (debut))
            return NAN;
        return -ligne.substring (debut.length()).fromFirstOccurrenceOf (utf8 ("\u2212"), false, false).getFloatValue();
    }
}

// The status line lives with the editor's timer: a window opened before
// playback shows the floor once it is measured, and follows it.
TEST (Fenetre, LaMinuterieTientLaLigneDEtatAvecBruitDeFondEtLatence)
{
    Fenetre f;
    auto& e = f.e();
    auto& bruit = essai::moteur (f.processeur()).bruitDb;
    e.setVisible (true);
    auto* repeints = new Repeints();
    e.setCachedComponentImage (repeints);  // owned by the editor from here

    const auto latence = utf8 ("latence 32,0 ms (compensée par le logiciel)");
    struct Etape
    {
        const char* quoi;
        std::function<void()> faire;
        juce::String ligne;
        bool repeint;
    };
    const Etape etapes[] = {
        { "opened before playback", [] {}, latence, false },
        { "a floor measured", [&] { bruit = -62.3f; }, utf8 ("bruit de fond \u221262 dBFS · ") + latence, true },
        { "the same floor to the dB", [&] { bruit = -62.4f; }, utf8 ("bruit de fond \u221262 dBFS · ") + latence, false },
        { "the floor rises", [&] { bruit = -30.0f; }, utf8 ("bruit de fond \u221230 dBFS · ") + latence, true },
        { "nothing measured", [&] { bruit = -150.0f; }, latence, true },
        { "the host prepares again at 22,05 kHz",
          [&] {
              f.processeur().setRateAndBufferSizeDetails (22050.0, 512);
              f.processeur().prepareToPlay (22050.0, 512);
          },
          utf8 ("latence 31,9 ms (compensée par le logiciel)"), true },
    };
    for (const auto& etape : etapes)
    {
        etape.faire();
        repeints->zones.clear();
        e.timerCallback();
        EXPECT_EQ (e.statutAffiche(), etape.ligne) << etape.quoi;
        EXPECT_EQ (repeints->touchent (e.zoneStatut), etape.repeint) << etape.quoi;
        // Nothing new at the next tick: nothing repainted.
        repeints->zones.clear();
        e.timerCallback();
        EXPECT_FALSE (repeints->touchent (e.zoneStatut)) << etape.quoi;
    }
    e.setCachedComponentImage (nullptr);
}

TEST (Fenetre, LectureLanceeApresLOuvertureMontreLeBruitDeFondEtLeSuit)
{
    Fenetre f;
    f.tics (3);
    EXPECT_TRUE (std::isnan (bruitAffiche (f.e().statutAffiche()))) << f.e().statutAffiche();

    f.jouer (bruitBlanc (48000 * 3, -30.0, 5));
    const float fort = bruitAffiche (f.e().statutAffiche());
    EXPECT_FALSE (std::isnan (fort)) << f.e().statutAffiche();

    f.jouer (bruitBlanc (48000 * 4, -60.0, 6));
    const float faible = bruitAffiche (f.e().statutAffiche());
    EXPECT_LT (faible, fort - 20.0f) << f.e().statutAffiche();
}

// A gap of digital silence (edited takes, a stopped transport) with Hum on:
// the noise curve and the floor on the status line are where they were
// before it once the noise is back, not at the bottom of the plot.
TEST (Fenetre, ApresUnSilenceNumeriqueAvecHumLaCourbeDuBruitEstRestee)
{
    for (const float hum : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (hum);
        Fenetre f;
        f.banc.regler ("ronflement", hum);
        f.banc.regler ("harmoniques", 6.0f);

        const auto courbeMoyenne = [&] {
            const auto& db = f.e().ecran->dbBruit;
            double somme = 0.0;
            for (const float v : db)
                somme += v;
            return somme / (double) std::max<size_t> (1, db.size());
        };

        f.jouer (bruitBlanc (48000 * 4, -50.0, 7));
        ASSERT_TRUE (f.e().ecran->courbePresente);
        const double courbeAvant = courbeMoyenne();
        const float statutAvant = bruitAffiche (f.e().statutAffiche());
        ASSERT_FALSE (std::isnan (statutAvant)) << f.e().statutAffiche();

        f.jouer (std::vector<float> (48000 * 3, 0.0f));
        f.jouer (bruitBlanc (48000, -50.0, 8));
        EXPECT_NEAR (courbeMoyenne(), courbeAvant, 2.0);
        EXPECT_NEAR (bruitAffiche (f.e().statutAffiche()), statutAvant, 2.0f) << f.e().statutAffiche();
    }
}

TEST (Fenetre, UnMessageAutoMontreLEtiquettePuisLeMessageEtLaLatenceADroite)
{
    Fenetre f;
    auto& e = f.e();
    const auto sansMessage = f.rendu();
    e.texteStatut = utf8 ("Auto arrêté.");
    const auto avecMessage = f.rendu();

    // Pixels of a colour along the status line, left of x or right of it.
    const auto compter = [&e] (const juce::Image& image, juce::Colour c, int tolerance, int deX, int aX) {
        int n = 0;
        for (int y = e.zoneStatut.getY(); y < e.zoneStatut.getBottom(); ++y)
            for (int x = deX; x < aX; ++x)
                n += ecart (image.getPixelAt (x, y), c) <= tolerance ? 1 : 0;
        return n;
    };
    // The green AUTO tag at the start, the message in the primary text colour
    // after it (the backdrop's own dots count in both images).
    EXPECT_GT (compter (avecMessage, SOMBRE[26], 40, 22, 60), compter (sansMessage, SOMBRE[26], 40, 22, 60) + 20);
    EXPECT_GT (compter (avecMessage, SOMBRE[5], 30, 60, 160), compter (sansMessage, SOMBRE[5], 30, 60, 160) + 20);
    // The latency moves to the right end.
    EXPECT_GT (compter (avecMessage, SOMBRE[7].withAlpha (1.0f), 120, 860, 958), compter (sansMessage, SOMBRE[7].withAlpha (1.0f), 120, 860, 958) + 20);
}

//==============================================================================
TEST (Fenetre, RenduAuxEchellesUnEtDeuxAvecLeFondComposeParEchelle)
{
    Fenetre f;
    const auto image1 = f.rendu (1.0f);
    EXPECT_EQ (image1.getWidth(), 980);
    EXPECT_EQ (image1.getHeight(), 624);
    EXPECT_EQ (f.e().decor().imageComposee().getWidth(), 980);

    const auto image2 = f.rendu (2.0f);
    EXPECT_EQ (image2.getWidth(), 1960);
    EXPECT_EQ (image2.getHeight(), 1248);
    EXPECT_EQ (f.e().decor().imageComposee().getWidth(), 1960);
    EXPECT_EQ (f.e().decor().imageComposee().getHeight(), 1248);

    // The same window at both scales: a pixel of the knob card and one of the backdrop.
    for (const auto& [x, y] : { std::pair { 298, 400 }, std::pair { 900, 610 } })
        EXPECT_LE (ecart (image1.getPixelAt (x, y), image2.getPixelAt (2 * x, 2 * y)), 12) << x << "," << y;
}

TEST (Fenetre, CartesEtControlesAuxCouleursDeLaPalette)
{
    Fenetre f;
    f.tics (1);
    const auto image = f.rendu();
    const auto& P = CLAIR;
    const auto pixel = [&image] (juce::Point<float> p) { return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)); };
    auto& e = f.e();
    const auto coin = [] (juce::Component& c) { return c.getPosition().toFloat(); };

    // The REDUCTION arc at 12 dB, part way between its start and the pointer.
    const auto r = coin (*e.reduction) + juce::Point<float> (113, 104);
    const float angle = -0.6f * juce::MathConstants<float>::pi;
    const auto surArc = r + juce::Point<float> (58 * std::sin (angle), -58 * std::cos (angle));
    const auto piste = r + juce::Point<float> (58 * std::sin (0.6f), -58 * std::cos (0.6f));

    const std::tuple<const char*, juce::Point<float>, juce::Colour> attendus[] = {
        { "knob card", { 298, 400 }, P[15].interpolatedWith (P[16], 98.0f / 252.0f) },
        { "screen card", { 26, 200 }, P[19].interpolatedWith (P[20], 144.0f / 236.0f) },
        { "REDUCTION value arc", surArc, P[26] },
        { "REDUCTION track", piste, P[24] },
        { "ADAPTIVE dot on", coin (*e.adaptatif) + juce::Point<float> (18, 38), P[33] },
        { "LISTEN dot off", coin (*e.ecoute) + juce::Point<float> (18, 38), P[35] },
        { "LEARN dot off", coin (*e.apprendre) + juce::Point<float> (18, 38), P[35] },
        { "HUM Off segment", coin (*e.ronflement) + juce::Point<float> (10, 38), debruiteur::accentClair.interpolatedWith (debruiteur::accentFonce, 0.1f) },
        { "vertical divider", { 288, 420 }, sur (P[17].withAlpha ((juce::uint8) 0x8c), P[15].interpolatedWith (P[16], 0.46f)) },
    };
    for (const auto& [quoi, ou, couleur] : attendus)
        EXPECT_LE (ecart (pixel (ou), couleur), 10) << quoi << " at " << ou.toString() << ": "
                                                    << pixel (ou).toDisplayString (true) << " instead of " << couleur.toDisplayString (true);

    // The backdrop is the dark green field, not the flat fallback.
    const auto fond = image.getPixelAt (900, 600);
    EXPECT_GT (fond.getGreen(), fond.getRed());
    EXPECT_GT (fond.getGreen(), fond.getBlue());
    EXPECT_LT (fond.getBrightness(), 0.35f);

    // The wordmark: white letters right of the icon, before the tagline.
    int blancs = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 48; x < 160; ++x)
            blancs += image.getPixelAt (x, y).getBrightness() > 0.95f ? 1 : 0;
    EXPECT_GT (blancs, 150);
}

TEST (Fenetre, HarmonicsAttenueExactementQuandHumEstSurOff)
{
    Fenetre f;
    f.tics (1);
    EXPECT_TRUE (f.e().harmoniques->estAttenue());
    const auto eteint = f.rendu();

    f.banc.regler ("ronflement", 1.0f);
    f.tics (1);
    EXPECT_FALSE (f.e().harmoniques->estAttenue());
    const auto allume = f.rendu();

    // The value arc of HARMONICS at 6 (of 1..12) is faint while dimmed.
    const auto h = f.e().harmoniques->getPosition().toFloat() + juce::Point<float> (65, 58);
    const juce::Point<float> p = h + juce::Point<float> (28 * std::sin (-1.8f), -28 * std::cos (-1.8f));
    const auto a = eteint.getPixelAt ((int) p.x, (int) p.y), b = allume.getPixelAt ((int) p.x, (int) p.y);
    EXPECT_LE (ecart (b, CLAIR[26]), 12) << b.toDisplayString (true);
    EXPECT_GT (ecart (a, CLAIR[26]), 60) << a.toDisplayString (true);

    f.banc.regler ("ronflement", 2.0f);
    f.tics (1);
    EXPECT_FALSE (f.e().harmoniques->estAttenue());
    f.banc.regler ("ronflement", 0.0f);
    f.tics (1);
    EXPECT_TRUE (f.e().harmoniques->estAttenue());
}

TEST (Fenetre, TextesDesValeursDesBoutonsEtDefauts)
{
    Fenetre f;
    auto& e = f.e();
    struct Cas
    {
        DebruiteurEditor::Bouton* bouton;
        const char* id;
        float valeur;
        const char* texte;
        double defaut;
    };
    const Cas cas[] = {
        { e.reduction.get(), "reduction", 12.0f, "12,0 dB", 12 },
        { e.sensibilite.get(), "sensibilite", 6.5f, "6,5", 5 },
        { e.lissage.get(), "lissage", 37.0f, "37 %", 50 },
        { e.harmoniques.get(), "harmoniques", 9.0f, "9", 6 },
        { e.mix.get(), "mix", 100.0f, "100 %", 100 },
        { e.sortie.get(), "sortie", 1.5f, "+1,5 dB", 0 },
        { e.sortie.get(), "sortie", -3.0f, "\u22123,0 dB", 0 },
        { e.sortie.get(), "sortie", 0.0f, "0,0 dB", 0 },
    };
    for (const auto& c : cas)
    {
        f.banc.regler (c.id, c.valeur);
        EXPECT_EQ (c.bouton->texteAffiche(), utf8 (c.texte)) << c.id;
        EXPECT_TRUE (c.bouton->slider.isDoubleClickReturnEnabled()) << c.id;
        EXPECT_DOUBLE_EQ (c.bouton->slider.getDoubleClickReturnValue(), c.defaut) << c.id;
    }
}

// The titles, the bounds under the knobs, Hum's choices and the units come
// from the parameter table: a renamed parameter or a new range shows in the
// window without another edit.
TEST (Fenetre, TitresBornesEtChoixSuiventLaTable)
{
    Fenetre f;
    auto& e = f.e();
    const auto nombre = [] (juce::String texte) {
        return texte.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-").replace ("+", "").replace (",", ".").getFloatValue();
    };
    const std::pair<DebruiteurEditor::Bouton*, const char*> boutons[] = {
        { e.reduction.get(), "reduction" },
        { e.sensibilite.get(), "sensibilite" },
        { e.lissage.get(), "lissage" },
        { e.harmoniques.get(), "harmoniques" },
        { e.mix.get(), "mix" },
        { e.sortie.get(), "sortie" },
    };
    for (const auto& [bouton, id] : boutons)
    {
        SCOPED_TRACE (id);
        const auto& d = *descriptionDe (id);
        EXPECT_EQ (bouton->titreAffiche(), juce::String (d.nom).toUpperCase());
        if (bouton != e.mix.get())
        {
            EXPECT_EQ (nombre (bouton->borneBasseAffichee()), d.minimum) << bouton->borneBasseAffichee();
            EXPECT_EQ (nombre (bouton->borneHauteAffichee()), d.maximum) << bouton->borneHauteAffichee();
        }
        f.banc.regler (id, d.defaut);
        const auto texte = bouton->texteAffiche();
        EXPECT_EQ (nombre (texte.upToFirstOccurrenceOf (" ", false, false)), d.defaut) << texte;
        EXPECT_EQ (texte.fromFirstOccurrenceOf (" ", false, false), juce::String (d.unite)) << texte;
    }
    EXPECT_EQ (e.mix->borneBasseAffichee(), "DRY");
    EXPECT_EQ (e.mix->borneHauteAffichee(), "WET");

    EXPECT_EQ (e.ronflement->titreAffiche(), juce::String (descriptionDe ("ronflement")->nom).toUpperCase());
    ASSERT_EQ (e.ronflement->libellesAffiches().size(), (int) CHOIX_RONFLEMENT.size());
    for (size_t i = 0; i < CHOIX_RONFLEMENT.size(); ++i)
        EXPECT_EQ (e.ronflement->libellesAffiches()[(int) i], CHOIX_RONFLEMENT[i]);
    EXPECT_EQ (e.adaptatif->titreAffiche(), juce::String (descriptionDe ("adaptatif")->nom).toUpperCase());
    EXPECT_EQ (e.ecoute->titreAffiche(), juce::String (descriptionDe ("ecoute")->nom).toUpperCase());
}

TEST (Fenetre, LArcDOutputPartDeMidiVersLaValeur)
{
    Fenetre f;
    auto& e = f.e();
    const auto centre = e.sortie->getPosition().toFloat() + juce::Point<float> (65, 58);
    const auto surArc = [&centre] (float angle) { return centre + juce::Point<float> (28 * std::sin (angle), -28 * std::cos (angle)); };
    const auto pixel = [] (const juce::Image& i, juce::Point<float> p) { return i.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)); };

    // value (dB), then the colours expected a little clockwise and a little anticlockwise of twelve o'clock
    const std::tuple<float, juce::Colour, juce::Colour> cas[] = {
        { 1.5f, CLAIR[28], CLAIR[24] },
        { -3.0f, CLAIR[24], CLAIR[28] },
        { 0.0f, CLAIR[24], CLAIR[24] },
    };
    for (const auto& [valeur, horaire, antihoraire] : cas)
    {
        f.banc.regler ("sortie", valeur);
        const auto image = f.rendu();
        EXPECT_LE (ecart (pixel (image, surArc (0.14f)), horaire), 12) << valeur;
        EXPECT_LE (ecart (pixel (image, surArc (-0.14f)), antihoraire), 12) << valeur;
    }
    // At 0 dB the pointer stands at twelve o'clock in its resting colour.
    EXPECT_LE (ecart (pixel (f.rendu(), centre - juce::Point<float> (0, 12)), juce::Colour (0xfff2f5f0)), 12);
}

//==============================================================================
TEST (Fenetre, InterrupteursSelecteurEtLearnNeReagissentQueSurLeurFace)
{
    Fenetre f;
    auto& e = f.e();
    auto& p = f.processeur();

    cliquer (*e.adaptatif, { 60, 5 });   // the title
    cliquer (*e.adaptatif, { 60, 64 });  // the sub-label
    EXPECT_EQ (parametre (p, "adaptatif"), 1.0f);
    cliquer (*e.adaptatif, { 60, 30 });
    EXPECT_EQ (parametre (p, "adaptatif"), 0.0f);
    EXPECT_FALSE (e.adaptatif->estActif());

    cliquer (*e.ecoute, { 60, 40 });
    EXPECT_EQ (parametre (p, "ecoute"), 1.0f);

    cliquer (*e.ronflement, { 100, 5 });
    EXPECT_EQ (parametre (p, "ronflement"), 0.0f);
    cliquer (*e.ronflement, { 100, 30 });  // the middle segment: 50 Hz
    EXPECT_EQ (parametre (p, "ronflement"), 1.0f);
    cliquer (*e.ronflement, { 190, 30 });
    EXPECT_EQ (parametre (p, "ronflement"), 2.0f);
    EXPECT_EQ (e.ronflement->choixActuel(), 2);

    cliquer (*e.apprendre, { 60, 5 });
    EXPECT_EQ (parametre (p, "apprendre"), 0.0f);
    cliquer (*e.apprendre, { 60, 30 });
    EXPECT_EQ (parametre (p, "apprendre"), 1.0f);
    EXPECT_TRUE (e.apprendre->estEnCours());
}

TEST (Fenetre, LearnCompteLesSecondesPuisMontreLeBruitAppris)
{
    Fenetre f;
    auto& e = f.e();
    f.tics (1);
    EXPECT_LT (e.apprendre->secondesAffichees(), 0.0f);

    cliquer (*e.apprendre, { 60, 30 });
    f.jouer (bruitBlanc (48000 * 2, -50.0));
    EXPECT_GT (e.apprendre->secondesAffichees(), 1.5f);

    cliquer (*e.apprendre, { 60, 30 });
    f.jouer (bruitBlanc (48000 / 4, -50.0, 2));
    EXPECT_FALSE (e.apprendre->estEnCours());
    EXPECT_GT (e.apprendre->secondesAffichees(), 1.5f);
}

TEST (Fenetre, UnProjetRouvertMontreLeBruitQuIlAAppris)
{
    juce::MemoryBlock etat;
    {
        Fenetre f;
        cliquer (*f.e().apprendre, { 60, 30 });
        f.jouer (bruitBlanc (48000 * 3 / 2, -50.0));
        cliquer (*f.e().apprendre, { 60, 30 });
        f.jouer (bruitBlanc (48000 / 4, -50.0, 2));
        f.processeur().getStateInformation (etat);
    }
    Banc banc (48000.0, 1, 512);
    banc.processeur->setStateInformation (etat.getData(), (int) etat.getSize());
    std::unique_ptr<DebruiteurEditor> e (dynamic_cast<DebruiteurEditor*> (banc.processeur->createEditor()));
    std::vector<float> silence (4800, 0.0f);
    banc.traiterMono (silence);
    e->timerCallback();
    EXPECT_FALSE (e->apprendre->estEnCours());
    EXPECT_NEAR (e->apprendre->secondesAffichees(), 1.5f, 0.1f);
}

TEST (Fenetre, LeLibelleAutoSuitLEtatEtLeCompteARebours)
{
    using B = DebruiteurEditor::BoutonAuto;
    const std::tuple<int, float, const char*> cas[] = {
        { 0, 0.0f, "AUTO" },
        { 4, 0.0f, "AUTO" },
        { 3, 0.0f, "ANNULER L'AUTO" },
        { 2, 0.3f, "CALCUL…" },
        { 1, 0.0f, "LANCE LA LECTURE…" },
        { 1, 0.01f, "ÉCOUTE… 6 s" },
        { 1, 0.5f, "ÉCOUTE… 3 s" },
        { 1, 0.95f, "ÉCOUTE… 1 s" },
        { 1, 1.0f, "CALCUL…" },
    };
    for (const auto& [etat, progression, libelle] : cas)
        EXPECT_EQ (B::libellePour (etat, progression), utf8 (libelle)) << etat << " " << progression;
}

//==============================================================================
TEST (Ecran, LesConseilsViennentDansLeurOrdre)
{
    using E = DebruiteurEditor::Ecran;
    const juce::String learn = utf8 ("LEARN : joue un passage SANS voix… 1,5 s — reclique pour garder ce bruit");
    const juce::String listen = utf8 ("LISTEN : tu n'entends que ce qui est retiré (le bruit, le ronflement)");
    const juce::String aucun = "Aucun bruit appris : clique sur LEARN pendant un passage sans voix (ou allume ADAPTIVE)";
    // learn, listen, adaptive, learned noise installed -> hint
    const std::tuple<bool, bool, bool, bool, juce::String> cas[] = {
        { true, true, true, true, learn },
        { true, false, false, false, learn },
        { false, true, true, true, listen },
        { false, false, true, false, {} },
        { false, false, false, true, {} },
        { false, false, false, false, aucun },
    };
    for (const auto& [a, l, ad, appris, texte] : cas)
        EXPECT_EQ (E::conseil (a, l, ad, appris, 1.5f), texte) << a << l << ad << appris;
}

TEST (Ecran, AuReposCourbesPlatesPiluleJoueEtConseilSansBruitApprisAdaptiveEteint)
{
    Fenetre f;
    f.banc.regler ("adaptatif", 0.0f);
    f.tics (2);
    const auto image = f.rendu();
    auto& ecran = *f.e().ecran;
    EXPECT_FALSE (ecran.sonPresent);
    EXPECT_TRUE (std::all_of (ecran.dbAvant.begin(), ecran.dbAvant.end(), [] (float d) { return d < -250.0f; }));

    // The hint pill at the top of the plot, the "Joue ta piste" pill at its centre.
    const int cx = 16 + 44 + 274;
    EXPECT_LE (ecart (image.getPixelAt (cx - 200, 56 + 54 + 12), sur (CLAIR[31], CLAIR[19])), 6);
    EXPECT_LE (ecart (image.getPixelAt (cx - 150, 56 + 54 + 78 - 12), CLAIR[19]), 6);

    // Adaptive on: no hint pill there any more.
    f.banc.regler ("adaptatif", 1.0f);
    f.tics (1);
    const auto sansConseil = f.rendu();
    EXPECT_GT (ecart (sansConseil.getPixelAt (cx - 200, 56 + 54 + 12), sur (CLAIR[31], CLAIR[19])), 6);
}

TEST (Ecran, UnSinusPleineEchelleA1kHzCulmineDansSaColonne)
{
    Fenetre f;
    f.jouer (sinus (1000.0, 48000.0, 48000 / 2, 1.0));
    auto& ecran = *f.e().ecran;
    const auto pic = std::max_element (ecran.dbAvant.begin(), ecran.dbAvant.end());
    const float x = 44.0f + (float) (pic - ecran.dbAvant.begin());
    EXPECT_NEAR (x, 44.0f + 548.0f * std::log (50.0f) / std::log (1000.0f), 1.5f);
    // Near 0 dB (the bins around the peak are averaged into its column), so
    // drawn clamped at the top of the plot.
    EXPECT_GT (*pic, -8.0f);
    EXPECT_LE (*pic, 0.5f);
    f.rendu();
    EXPECT_TRUE (ecran.sonPresent);
}

TEST (Ecran, LaZoneRetireeSeRemplitOuLeBruitAEteRetire)
{
    Fenetre f;
    f.banc.regler ("ronflement", 1.0f);
    f.jouer (voixBruitee (48000.0, 4.0));
    auto& ecran = *f.e().ecran;
    const auto image = f.rendu();

    // Above 5 kHz there is only noise: it must be lowered, and drawn green between the lines.
    int retirees = 0, colonnes = 0, vertes = 0;
    for (int i = 0; i < 548; ++i)
    {
        const float x = 44.0f + (float) i;
        if (x < ecran.xFrequence (5000.0f) || x > ecran.xFrequence (15000.0f))
            continue;
        ++colonnes;
        if (ecran.dbAvant[(size_t) i] - ecran.dbApres[(size_t) i] > 6.0f)
        {
            ++retirees;
            const auto yHaut = 56.0f + 54.0f + 156.0f - juce::jlimit (0.0f, 1.0f, (ecran.dbAvant[(size_t) i] + 120.0f) / 100.0f) * 156.0f;
            const auto yBas = 56.0f + 54.0f + 156.0f - juce::jlimit (0.0f, 1.0f, (ecran.dbApres[(size_t) i] + 120.0f) / 100.0f) * 156.0f;
            const auto c = image.getPixelAt (16 + (int) x, juce::roundToInt ((yHaut + yBas) / 2.0f));
            vertes += (int) c.getGreen() - (int) c.getRed() > 15 ? 1 : 0;
        }
    }
    EXPECT_GT (colonnes, 50);
    EXPECT_GT (retirees, colonnes * 8 / 10);
    EXPECT_GT (vertes, retirees * 8 / 10);

    // The noise curve in use, and a between-phrase reduction read on the level history.
    EXPECT_TRUE (ecran.courbePresente);
    EXPECT_GT (ecran.reductionEntrePhrases ((int) ecran.zoneHistorique.getWidth()), 3.0f);
}

TEST (Ecran, LesMarqueursDuRonflementSurChaqueHarmoniqueTraitee)
{
    struct Cas
    {
        float mode;
        float harmoniques;
        float fondamentale;
        int nb;
    };
    for (const auto& c : { Cas { 2, 12, 60, 12 }, Cas { 1, 1, 50, 1 }, Cas { 1, 6, 50, 6 }, Cas { 0, 6, 50, 0 } })
    {
        Fenetre f;
        f.banc.regler ("ronflement", c.mode);
        f.banc.regler ("harmoniques", c.harmoniques);
        f.tics (1);
        const auto image = f.rendu();
        const float bas = 56.0f + 54.0f + 156.0f - 4.0f;
        const auto disque = sur (CLAIR[26].withAlpha ((juce::uint8) 0xd9), CLAIR[20]);
        for (int k = 1; k <= 13; ++k)
        {
            const float x = f.xFrequence (c.fondamentale * (float) k);
            const bool attendu = k <= c.nb;
            EXPECT_EQ (ecart (image.getPixelAt (juce::roundToInt (x), juce::roundToInt (bas)), disque) < 30, attendu)
                << "mode " << c.mode << " harmonic " << k;
        }
    }
}

TEST (Ecran, LesSpectresTiennentTroisTicsApresLArretPuisDescendent)
{
    Fenetre f;
    f.jouer (bruitBlanc (48000, -40.0));
    auto& ecran = *f.e().ecran;
    const auto ecoute = ecran.dbAvant;
    f.tics (3);
    EXPECT_EQ (ecran.dbAvant, ecoute);
    f.tics (1);
    for (size_t i = 0; i < ecoute.size(); i += 50)
        EXPECT_NEAR (ecran.dbAvant[i], ecoute[i] + 10.0f * std::log10 (0.82f), 0.01f) << i;
}

TEST (Ecran, LActualisationNAlloueRienApresLaPremiereTrame)
{
    Fenetre f;
    const auto x = voixBruitee (48000.0, 1.0);
    f.jouer (x);
    auto& ecran = *f.e().ecran;
    for (int essai = 0; essai < 3; ++essai)
    {
        std::vector<float> morceau (x.begin(), x.begin() + 1600);
        f.banc.traiterMono (morceau);
        CompteurAllocations compteur;
        ecran.actualiser();
        EXPECT_EQ (compteur.compte(), 0);
    }
}

//==============================================================================
TEST (Fenetre, OuvrirEtFermerPendantLAudioLaisseLAudioTranquille)
{
    Banc banc (48000.0, 2, 256);
    auto& p = *banc.processeur;
    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> tampon (2, 256);
        juce::MidiBuffer midi;
        const auto bruit = bruitBlanc (256, -40.0);
        while (! fin.load())
        {
            for (int c = 0; c < 2; ++c)
                tampon.copyFrom (c, 0, bruit.data(), 256);
            p.processBlock (tampon, midi);
            blocs.fetch_add (1);
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<DebruiteurEditor> e (dynamic_cast<DebruiteurEditor*> (p.createEditor()));
        for (int t = 0; t < 3; ++t)
            e->timerCallback();
        const auto image = e->createComponentSnapshot (e->getLocalBounds());
        EXPECT_EQ (image.getWidth(), 980);
    }
    fin = true;
    audio.join();
    EXPECT_GT (blocs.load(), 0);
}
