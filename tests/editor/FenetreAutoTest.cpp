// The Auto button and the status line driven by the real Auto controller.

#include "tests/Fenetre.h"
#include "look/Palettes.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

#include <thread>

using namespace essai;

namespace
{
    /** Pixels of the status line close to a colour, between two x. */
    int compter (DebruiteurEditor& e, const juce::Image& image, juce::Colour c, int tolerance, int deX, int aX)
    {
        int n = 0;
        for (int y = e.zoneStatut.getY(); y < e.zoneStatut.getBottom(); ++y)
            for (int x = deX; x < aX; ++x)
                n += ecart (image.getPixelAt (x, y), c) <= tolerance ? 1 : 0;
        return n;
    }

    /** Runs the controller's timer (the tests have no message loop) until it leaves computing. */
    void attendreResultat (DebruiteurProcessor& p)
    {
        for (int i = 0; i < 600; ++i)
        {
            essai::reglageAuto (p).timerCallback();
            const auto etat = p.controleurAuto().etat();
            if (etat != kestrom::autoreglage::Auto::Etat::ecoute && etat != kestrom::autoreglage::Auto::Etat::calcul)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
}

TEST (FenetreAuto, UnEchecEstAmbreSansEtiquetteEtLeBoutonRedevientAuto)
{
    DebruiteurProcessor p;  // never prepared: Auto cannot listen
    std::unique_ptr<DebruiteurEditor> editeur (dynamic_cast<DebruiteurEditor*> (p.createEditor()));
    auto& e = *editeur;
    const auto avant = e.createComponentSnapshot (e.getLocalBounds());

    cliquer (*e.boutonAuto, { 100, 16 });
    e.timerCallback();
    EXPECT_EQ (e.texteStatut, utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), "AUTO");

    const auto apres = e.createComponentSnapshot (e.getLocalBounds());
    const auto ambre = SOMBRE[14];
    EXPECT_GT (compter (e, apres, ambre, 40, 22, 300), compter (e, avant, ambre, 40, 22, 300) + 30);
    EXPECT_LE (compter (e, apres, SOMBRE[26], 40, 22, 60), compter (e, avant, SOMBRE[26], 40, 22, 60) + 2);
    // The button's outline turns amber (the button draws with the light palette).
    const auto bord = apres.getPixelAt (e.boutonAuto->getX() + 100, e.boutonAuto->getY());
    EXPECT_LE (ecart (bord, CLAIR[14]), 40) << bord.toDisplayString (true);
}

TEST (FenetreAuto, LEcouteDecompteEtUnSecondClicLArrete)
{
    Fenetre f;
    auto& e = f.e();
    cliquer (*e.boutonAuto, { 100, 16 });
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), utf8 ("LANCE LA LECTURE…"));

    f.jouer (voixBruitee (48000.0, 1.2));
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), utf8 ("ÉCOUTE… 5 s"));

    cliquer (*e.boutonAuto, { 100, 16 });
    e.timerCallback();
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), "AUTO");
    EXPECT_EQ (e.texteStatut, utf8 ("Auto arrêté."));
}

TEST (FenetreAuto, ApresUneReussiteLeBoutonProposeDAnnulerEtLEtatMontreLeResultat)
{
    Fenetre f;
    auto& e = f.e();
    f.jouer (voixBruitee (48000.0, 1.0));
    cliquer (*e.boutonAuto, { 100, 16 });
    f.jouer (voixBruitee (48000.0, 6.5, 4));
    attendreResultat (f.processeur());
    e.timerCallback();

    ASSERT_EQ (f.processeur().controleurAuto().etat(), kestrom::autoreglage::Auto::Etat::applique) << e.texteStatut;
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), "ANNULER L'AUTO");
    EXPECT_TRUE (e.texteStatut.isNotEmpty());

    // The button on its light green gradient.
    const auto image = f.rendu();
    const auto face = image.getPixelAt (e.boutonAuto->getX() + 20, e.boutonAuto->getY() + 5);
    EXPECT_GT ((int) face.getGreen(), (int) face.getRed() + 10) << face.toDisplayString (true);

    cliquer (*e.boutonAuto, { 100, 16 });
    e.timerCallback();
    EXPECT_EQ (e.boutonAuto->libelleAffiche(), "AUTO");
    EXPECT_EQ (e.texteStatut, utf8 ("Réglages d'avant l'Auto remis."));
}
