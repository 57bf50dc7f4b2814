// Saving and restoring the plug-in's state: the parameters and the learned
// noise profile, in the framework's binary wrapping of an XML document.

#include "processor/DebruiteurProcessor.h"
#include "processor/EtatProfil.h"
#include "processor/LectureEtat.h"

void DebruiteurProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto etat = parametres.copyState();

    // The framework writes a parameter's value into its child only once the
    // parameter has moved; a child loaded without a value whose parameter
    // kept the same value would be saved without one. Every parameter is
    // written here with its current value, in a child of its own.
    for (auto* id : IDS)
    {
        auto enfant = etat.getChildWithProperty ("id", juce::String (id));
        if (! enfant.isValid())
        {
            enfant = juce::ValueTree ("PARAM");
            enfant.setProperty ("id", juce::String (id), nullptr);
            etat.appendChild (enfant, nullptr);
        }
        if (auto* valeur = parametres.getRawParameterValue (id))
            enfant.setProperty ("value", valeur->load(), nullptr);
    }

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
        sortie.writeInt ((int) lectureEtat::magie);
        sortie.writeInt ((int) longueur);
        sortie.write (texte.toRawUTF8(), longueur);
        sortie.writeByte (0);
    }
}

void DebruiteurProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host is told nothing: a refused state leaves everything as it was.
    restaurerEtat (data, (size_t) std::max (0, sizeInBytes));
}

juce::String DebruiteurProcessor::restaurerEtat (const void* data, size_t taille)
{
    // Everything is read and checked before the engine or a parameter hears of it.
    auto lecture = lectureEtat::lire (data, taille);
    if (! lecture.accepte())
        return lecture.erreur;

    auto arbre = lecture.arbre;

    // The first profile is the one; it is taken out of the tree, so that a
    // stale copy can never come back at the next save.
    debruiteur::Profil profil;
    if (auto enfant = arbre.getChildWithName (etatProfil::balise); enfant.isValid())
    {
        profil = etatProfil::depuisArbre (enfant);
        arbre.removeChild (enfant, nullptr);
    }

    if (profil.estValide())
        moteur.restaurer (profil);
    else
        moteur.oublier();

    // A parameter the state does not mention (or gives no number for) keeps
    // its current value: give it a child holding that value, or the
    // framework would reset it.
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

    // The tree read carries the framework's own type, whatever the letter case on disk.
    jassert (arbre.getType() == parametres.state.getType());
    parametres.replaceState (arbre);

    // The framework leaves a parameter alone when the saved value equals the
    // one it last derived from the host's number, so an on/off the host had
    // set to 0.59 stayed at 0.59: every parameter takes the saved value exactly.
    for (auto* id : IDS)
        if (auto* parametre = parametres.getParameter (id))
        {
            const auto exacte = parametre->convertTo0to1 (parametres.getRawParameterValue (id)->load());
            if (parametre->getValue() != exacte)
                parametre->setValueNotifyingHost (exacte);
        }

    // A project never reopens in the middle of a capture.
    if (auto* apprendre = parametres.getParameter (IDS[iApprendre]))
        apprendre->setValueNotifyingHost (0.0f);

    return {};
}
