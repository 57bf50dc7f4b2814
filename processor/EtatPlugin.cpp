// Saving and restoring the plug-in's state: the parameters and the learned
// noise profile, in the framework's binary wrapping of an XML document.

#include "processor/DebruiteurProcessor.h"
#include "processor/EtatProfil.h"

namespace
{
    constexpr uint32_t magieEtat = 0x21324356;  // "VC2!", the framework's XML-state marker
    constexpr int tailleEntete = 8;
}

void DebruiteurProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto etat = parametres.copyState();

    const auto profil = moteur.copierProfilAppris();

    if (auto arbre = etatProfil::versArbre (profil); arbre.isValid())
        etat.appendChild (arbre, nullptr);

    // The framework's binary wrapping: magic, text length, the document in
    // the default XML text format, a closing zero byte.
    destData.reset();
    if (auto xml = etat.createXml())
    {
        const auto texte = xml->toString();
        const auto longueur = texte.getNumBytesAsUTF8();
        juce::MemoryOutputStream sortie (destData, false);
        sortie.writeInt ((int) magieEtat);
        sortie.writeInt ((int) longueur);
        sortie.write (texte.toRawUTF8(), longueur);
        sortie.writeByte (0);
    }
}

void DebruiteurProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < tailleEntete + 1)
        return;

    const auto* octets = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (octets) != magieEtat)
        return;

    const auto longueurDeclaree = (int32_t) juce::ByteOrder::littleEndianInt (octets + 4);
    if (longueurDeclaree <= 0)
        return;

    // A declared length beyond the data is read up to the end of the data.
    const int longueur = std::min ((int) longueurDeclaree, sizeInBytes - tailleEntete);
    const auto texte = juce::String::fromUTF8 (reinterpret_cast<const char*> (octets + tailleEntete), longueur);

    const auto xml = juce::parseXML (texte);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parametres.state.getType().toString()))
        return;

    auto arbre = juce::ValueTree::fromXml (*xml);
    if (! arbre.isValid())
        return;

    // The first profile is the one; any other is dropped with it, so that a
    // stale copy can never come back at the next save.
    debruiteur::Profil profil;
    if (auto enfant = arbre.getChildWithName (etatProfil::balise); enfant.isValid())
        profil = etatProfil::depuisArbre (enfant);
    for (auto enfant = arbre.getChildWithName (etatProfil::balise); enfant.isValid();
         enfant = arbre.getChildWithName (etatProfil::balise))
        arbre.removeChild (enfant, nullptr);

    if (profil.estValide())
        moteur.restaurer (profil);
    else
        moteur.oublier();

    // The tree's type is the framework's own, whatever the letter case on disk.
    if (arbre.getType() != parametres.state.getType())
    {
        juce::ValueTree renomme (parametres.state.getType());
        renomme.copyPropertiesAndChildrenFrom (arbre, nullptr);
        arbre = renomme;
    }

    // A parameter the state does not mention keeps its current value: give
    // it a child holding that value, or the framework would reset it.
    for (auto* id : IDS)
    {
        if (arbre.getChildWithProperty ("id", juce::String (id)).isValid())
            continue;

        if (auto* parametre = parametres.getParameter (id))
        {
            juce::ValueTree enfant ("PARAM");
            enfant.setProperty ("id", juce::String (id), nullptr);
            enfant.setProperty ("value", parametre->convertFrom0to1 (parametre->getValue()), nullptr);
            arbre.appendChild (enfant, nullptr);
        }
    }

    parametres.replaceState (arbre);

    // A project never reopens in the middle of a capture.
    if (auto* apprendre = parametres.getParameter (IDS[iApprendre]))
        apprendre->setValueNotifyingHost (0.0f);
}
