// Writes the README's screenshots of the window: the real editor rendered
// after the sound each scene describes.
//   velourin_captures OUTPUT_FOLDER      (run through scripts/captures.sh)

#include "tests/Fenetre.h"

#include <iostream>

namespace
{
    bool ecrire (essai::Fenetre& f, const juce::File& dossier, const char* nom)
    {
        const auto fichier = dossier.getChildFile (nom);
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        juce::PNGImageFormat png;
        const bool ok = flux.openedOk() && png.writeImageToStream (f.rendu(), flux);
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
    }
    {
        essai::Fenetre f;
        f.banc.regler ("adaptatif", 0.0f);
        f.banc.regler ("apprendre", 1.0f);
        f.jouer (essai::bruitBlanc (48000 * 3 / 2, -50.0));
        ok = ecrire (f, dossier, "fenetre-apprendre.png") && ok;
    }
    if (juce::SystemStats::getEnvironmentVariable ("CAPTURE_ESSAI", {}).isNotEmpty())
    {
        essai::Fenetre f;
        f.e().texteStatut = juce::String::fromUTF8 ("Auto arr\xc3\xaat\xc3\xa9.");
        ok = ecrire (f, dossier, "essai-message.png") && ok;
    }
    return ok ? 0 : 1;
}
