// velourin_pages: writes what an installation carries besides the programs:
// the manual pages of velourin (its options from the parser's own table)
// velourin-lien and velourin-standalone, velourin's bash completion, and the
// application icon.
//
//   velourin_pages OUTPUT_FOLDER

#include "cli/Options.h"
#include "look/Logo.h"
#include "look/Palettes.h"
#include "look/Texte.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
juce::String pageLien()
{
    juce::String page;
    page << ".TH VELOURIN\\-LIEN 1 \"\" \"velourin\\-lien " << VELOURIN_VERSION << "\" \"Commandes\"\n"
         << utf8 (".SH NOM\nvelourin\\-lien \\- écoute comme Olvarine et montre ce qu'un Velourin envoie par le lien\n")
         << ".SH SYNOPSIS\n.B velourin\\-lien\n[\\fB\\-\\-port\\fR \\fIN\\fR]\n"
         << ".SH DESCRIPTION\n"
         << utf8 ("\\fBvelourin\\-lien\\fR écoute sur un port local comme le ferait Olvarine, l'analyseur de la "
                  "même famille. Chaque message qu'un plug-in Velourin envoie est affiché sur une ligne "
                  "JSON ; chaque ligne JSON tapée sur l'entrée standard est envoyée au plug-in "
                  "(par exemple un réglage ou une demande de mesure).\n")
         << ".SH OPTIONS\n"
         << utf8 (".TP\n.BR \\-\\-port \" \" \\fIN\\fR\nport d'écoute, de 1 à 65535 ; par défaut le premier port "
                  "du lien (47860, ou la valeur de \\fBKESTROM_PORT_ESSAI\\fR).\n")
         << ".TP\n.B \\-h, \\-\\-help\ncette aide.\n"
         << ".TP\n.B \\-\\-version\naffiche le nom et la version.\n"
         << utf8 (".SH ENVIRONNEMENT\n.TP\n.B KESTROM_PORT_ESSAI\npremier port du lien, pour le plug-in comme pour cette commande.\n")
         << utf8 (".SH EXEMPLES\nRégler la réduction d'un Velourin à 18 dB :\n.PP\n.RS\n"
                  ".B {\"type\":\"regler\",\"parametre\":\"reduction\",\"brut\":18}\n.RE\n")
         << ".SH VOIR AUSSI\n.BR velourin (1)\n";
    return page;
}

juce::String pageApplication()
{
    juce::String page;
    page << ".TH VELOURIN\\-STANDALONE 1 \"\" \"velourin " << VELOURIN_VERSION << "\" \"Commandes\"\n"
         << utf8 (".SH NOM\nvelourin\\-standalone \\- le plug-in Velourin en application, avec sa fenêtre\n")
         << ".SH SYNOPSIS\n.B velourin\\-standalone\n"
         << ".SH DESCRIPTION\n"
         << utf8 ("\\fBvelourin\\-standalone\\fR ouvre le plug-in Velourin sans hôte : il nettoie en direct le son "
                  "de l'entrée audio choisie dans ses réglages audio, avec la fenêtre du plug-in "
                  "(spectre, niveaux, réglages, Apprendre et Auto).\n")
         << ".SH VOIR AUSSI\n.BR velourin (1)\n";
    return page;
}

/** The logo's bars on the dark face, as the window's header draws them. */
juce::Image icone (int cote)
{
    juce::Image image (juce::Image::ARGB, cote, cote, true);
    juce::Graphics g (image);
    const auto c = (float) cote;
    g.setColour (SOMBRE[1]);
    g.fillRoundedRectangle (0.0f, 0.0f, c, c, 0.18f * c);

    // The bars span 91 units; 0.69 of the side, centred. The wordmark is clipped off.
    const float k = 0.69f * c / 91.0f;
    const float gauche = 0.5f * (c - 91.0f * k);
    g.reduceClipRegion (juce::Rectangle<int> (0, 0, juce::roundToInt (gauche + 91.0f * k) + 1, cote));
    debruiteur::dessinerLogo (g, { gauche, 0.5f * c }, k * 80.0f / 1.5f, SOMBRE[36], 0.0f, SOMBRE[37], SOMBRE[38]);
    return image;
}

bool ecrire (const juce::File& fichier, const juce::String& texte)
{
    return fichier.replaceWithText (texte, false, false, "\n");
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velourin_pages OUTPUT_FOLDER\n";
        return 2;
    }
    // A relative name is taken from the current folder, and an absolute one is used as it is.
    const juce::File dossier (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dossier.createDirectory();

    // The chain stops at the first file that fails, so the ones after it are not written.
    bool ok = ecrire (dossier.getChildFile ("velourin.1"), velourin::pageManuel())
              && ecrire (dossier.getChildFile ("velourin-lien.1"), pageLien())
              && ecrire (dossier.getChildFile ("velourin-standalone.1"), pageApplication())
              && ecrire (dossier.getChildFile ("velourin.bash"), velourin::completionBash());

    const auto png = dossier.getChildFile ("velourin.png");
    // FileOutputStream opens an existing file at its end, so without this a second run would add
    // the new picture after the old one.
    png.deleteFile();
    {
        juce::FileOutputStream flux (png);
        juce::PNGImageFormat format;
        // ok comes last so that the icon is still attempted when a page has failed, while the
        // earlier failure is kept for the exit code.
        ok = flux.openedOk() && format.writeImageToStream (icone (256), flux) && ok;
    }

    if (! ok)
        std::cerr << "velourin_pages: cannot write into " << dossier.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
