// Writes the README's screenshots of the window: the real editor rendered
// after the sound each scene describes.
//   velourin_captures OUTPUT_FOLDER      (run through scripts/captures.sh)

#include "tests/Fenetre.h"

#include <iostream>

namespace
{
    bool ecrire (essai::Fenetre& f, const juce::File& dossier, const char* nom, float echelle = 1.0f)
    {
        const auto fichier = dossier.getChildFile (nom);
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        juce::PNGImageFormat png;
        const bool ok = flux.openedOk() && png.writeImageToStream (f.rendu (echelle), flux);
        std::cout << fichier.getFullPathName() << (ok ? "" : " : failed") << "\n";
        return ok;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velourin_captures OUTPUT_FOLDER\n";
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dossier (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dossier.createDirectory();
    bool ok = true;

    {
        essai::Fenetre f;
        f.tics (2);
        ok = ecrire (f, dossier, "fenetre-repos.png") && ok;
    }
    {
        essai::Fenetre f;
        f.banc.regler ("ronflement", 1.0f);
        f.jouer (essai::voixBruitee (48000.0, 4.3));
        ok = ecrire (f, dossier, "fenetre-lecture.png") && ok;
        // The same at twice the scale, as on a high-density screen: text and curves must stay sharp.
        ok = ecrire (f, dossier, "fenetre-lecture-x2.png", 2.0f) && ok;
    }
    {
        essai::Fenetre f;
        f.banc.regler ("adaptatif", 0.0f);
        f.banc.regler ("apprendre", 1.0f);
        f.jouer (essai::bruitBlanc (48000 * 3 / 2, -50.0));
        ok = ecrire (f, dossier, "fenetre-apprendre.png") && ok;
    }
    {
        // Auto applied on a noisy voice: the button offers the undo, the status line shows the result.
        essai::Fenetre f;
        f.jouer (essai::voixBruitee (48000.0, 1.0));
        f.e().boutonAuto->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 100, 16 }, {}, 0, 0, 0, 0, 0,
                                                     f.e().boutonAuto.get(), f.e().boutonAuto.get(), juce::Time(), { 100, 16 },
                                                     juce::Time(), 1, false));
        f.jouer (essai::voixBruitee (48000.0, 6.5, 4));
        auto& controleur = essai::reglageAuto (f.processeur());
        for (int i = 0; i < 600 && (controleur.etat() == kestrom::autoreglage::Auto::Etat::ecoute || controleur.etat() == kestrom::autoreglage::Auto::Etat::calcul); ++i)
        {
            controleur.timerCallback();
            juce::Thread::sleep (50);
        }
        f.jouer (essai::voixBruitee (48000.0, 3.0, 5));
        ok = ecrire (f, dossier, "fenetre-auto.png") && ok;
    }
    return ok ? 0 : 1;
}
