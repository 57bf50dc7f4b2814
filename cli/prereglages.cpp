// velourin_prereglages: writes the factory presets (processor/Prereglages.h)
// where each plug-in format's hosts find them.
//
//   velourin_prereglages --lv2 BUNDLE_FOLDER
//       one prereglage-NAME.ttl per preset, its ten control ports' values
//       under their symbols, and its entry in the bundle's manifest.ttl; the
//       default preset JUCE writes ("Défaut", a program number only) gets the
//       ten default values the same way, so that choosing it resets them.
//       Run again on the same bundle, it writes the same files.
//   velourin_prereglages --vst3 FOLDER
//       one "NAME.vstpreset" per preset and one for the default, in the VST3
//       SDK's preset format: the plug-in's own saved state, as a host saves a
//       preset of it.

#include "engine/TableParametres.h"
#include "look/Texte.h"
#include "processor/DebruiteurProcessor.h"
#include "processor/Prereglages.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{
const juce::String uriPlugin (JucePlugin_LV2URI);
// JUCE's LV2 description names the preset of program N (from 1) this way.
const juce::String uriDefaut = uriPlugin + ":preset1";
const char* const debutEntrees = "# Factory presets (velourin_prereglages).";

juce::String flottant (float x)
{
    if (x == (float) (long long) x)
        return juce::String ((long long) x) + ".0";
    char texte[32];
    std::snprintf (texte, sizeof (texte), "%.9g", (double) x);
    return texte;
}

/** The ten ports' values of a preset, as lv2:port entries; nullptr: the defaults. */
juce::String portsLv2 (const Prereglage* p)
{
    juce::String texte;
    for (std::size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
        texte << (i == 0 ? "\tlv2:port [\n" : " , [\n") << "\t\tlv2:symbol \"" << TABLE_PARAMETRES[i].id << "\" ;\n"
              << "\t\tpset:value " << flottant (p != nullptr ? valeurDe (*p, i) : TABLE_PARAMETRES[i].defaut) << "\n\t]";
    return texte + " .\n";
}

const char* const prefixes = "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";

juce::String uriDe (const Prereglage& p) { return uriPlugin + "/prereglages/" + p.fichier; }

bool ecrire (const juce::File& fichier, const juce::String& texte)
{
    if (fichier.replaceWithText (texte, false, false, "\n"))
        return true;
    std::cerr << "velourin_prereglages: cannot write " << fichier.getFullPathName() << "\n";
    return false;
}

bool ecrireLv2 (const juce::File& bundle)
{
    const auto manifeste = bundle.getChildFile ("manifest.ttl");
    if (! manifeste.existsAsFile())
    {
        std::cerr << "velourin_prereglages: " << manifeste.getFullPathName() << " missing\n";
        return false;
    }
    // The manifest as JUCE and scripts/corriger-ttl-lv2.sh left it, without a previous run's entries.
    auto texte = manifeste.loadFileAsString();
    if (texte.contains (debutEntrees))
        texte = texte.upToFirstOccurrenceOf (debutEntrees, false, false);
    texte = texte.trimEnd() + "\n\n" + debutEntrees + "\n";
    if (! texte.contains ("@prefix pset:"))
        texte = "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n" + texte;

    if (! ecrire (bundle.getChildFile ("prereglage-defaut.ttl"), prefixes + ("<" + uriDefaut + ">\n") + portsLv2 (nullptr)))
        return false;
    texte << "\n<" << uriDefaut << ">\n\trdfs:seeAlso <prereglage-defaut.ttl> .\n";

    for (const auto& p : PREREGLAGES)
    {
        const juce::String nomFichier = juce::String ("prereglage-") + p.fichier + ".ttl";
        juce::String preset;
        preset << prefixes << "<" << uriDe (p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uriPlugin << "> ;\n"
               << "\trdfs:label \"" << utf8 (p.nom) << "\" ;\n"
               << portsLv2 (&p);
        if (! ecrire (bundle.getChildFile (nomFichier), preset))
            return false;
        texte << "\n<" << uriDe (p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uriPlugin << "> ;\n"
              << "\trdfs:label \"" << utf8 (p.nom) << "\" ;\n\trdfs:seeAlso <" << nomFichier << "> .\n";
    }
    return ecrire (manifeste, texte);
}

/** The VST3 SDK's class ID text of the plug-in's component: the sixteen
    bytes of the ID JUCE's VST3 wrapper declares (built without
    JUCE_VST3_CAN_REPLACE_VST2), in hexadecimal. */
juce::String idClasseVst3()
{
    return juce::String::formatted ("%08X%08X%08X%08X", 0xABCDEF01u, 0x9182FAEBu, (unsigned) JucePlugin_ManufacturerCode,
                                    (unsigned) JucePlugin_PluginCode);
}

/** A .vstpreset: header ('VST3', version 1, class ID, where the chunk list
    is), the component's state ("Comp"), the controller's ("Cont": JUCE's
    controller keeps none), then the chunk list. */
juce::MemoryBlock fichierVst3 (const juce::MemoryBlock& etat)
{
    constexpr juce::int64 tailleEntete = 48;
    juce::MemoryOutputStream sortie;
    sortie.write ("VST3", 4);
    sortie.writeInt (1);
    sortie.write (idClasseVst3().toRawUTF8(), 32);
    sortie.writeInt64 (tailleEntete + (juce::int64) etat.getSize());
    sortie.write (etat.getData(), etat.getSize());
    sortie.write ("List", 4);
    sortie.writeInt (2);
    sortie.write ("Comp", 4);
    sortie.writeInt64 (tailleEntete);
    sortie.writeInt64 ((juce::int64) etat.getSize());
    sortie.write ("Cont", 4);
    sortie.writeInt64 (tailleEntete + (juce::int64) etat.getSize());
    sortie.writeInt64 (0);
    return sortie.getMemoryBlock();
}

bool ecrireVst3 (const juce::File& dossier)
{
    if (! dossier.createDirectory())
    {
        std::cerr << "velourin_prereglages: cannot make " << dossier.getFullPathName() << "\n";
        return false;
    }
    DebruiteurProcessor processeur;
    const auto ecrirePreset = [&] (const juce::String& nom, const Prereglage* p) {
        for (std::size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
        {
            auto* parametre = processeur.parametre (TABLE_PARAMETRES[i].id);
            const float v = p != nullptr ? valeurDe (*p, i) : TABLE_PARAMETRES[i].defaut;
            parametre->setValueNotifyingHost (parametre->convertTo0to1 (v));
        }
        juce::MemoryBlock etat;
        processeur.getStateInformation (etat);
        const auto fichier = dossier.getChildFile (nom + ".vstpreset");
        const auto octets = fichierVst3 (etat);
        if (fichier.replaceWithData (octets.getData(), octets.getSize()))
            return true;
        std::cerr << "velourin_prereglages: cannot write " << fichier.getFullPathName() << "\n";
        return false;
    };
    if (! ecrirePreset (utf8 ("Défaut"), nullptr))
        return false;
    for (const auto& p : PREREGLAGES)
        if (! ecrirePreset (utf8 (p.nom), &p))
            return false;
    return true;
}
}

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "--lv2" && juce::String (argv[1]) != "--vst3"))
    {
        std::cerr << "usage: velourin_prereglages --lv2 BUNDLE_FOLDER | --vst3 FOLDER\n";
        return 2;
    }
    const juce::File dossier = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    if (juce::String (argv[1]) == "--lv2")
        return ecrireLv2 (dossier) ? 0 : 1;
    juce::ScopedJuceInitialiser_GUI juce;
    return ecrireVst3 (dossier) ? 0 : 1;
}
