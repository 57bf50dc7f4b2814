#include "cli/Rapport.h"
#include "analysis/Proposition.h"
#include "cli/Options.h"
#include "autosetting/Auto.h"
#include "look/Texte.h"

namespace velourin
{

namespace
{
    juce::String origine (int o)
    {
        return o == debruiteur::AnalyseBruit::depuisSilences ? utf8 ("des silences")
               : o == debruiteur::AnalyseBruit::depuisSuivi  ? utf8 ("du suivi du bruit")
                                                             : utf8 ("d'une estimation sans silence");
    }
}

juce::String rapportTexte (const debruiteur::AnalyseBruit& a, const kestrom::autoreglage::Resultat& r)
{
    juce::StringArray lignes;
    // clang-format off
    lignes.add ("ronflement : " + (a.ronflement == 0 ? juce::String ("aucun")
                                   : juce::String (a.ronflement == 1 ? "50" : "60") + " Hz, " + juce::String (a.harmoniques)
                                     + " harmonique(s), " + debruiteur::avecVirgule (a.frequenceRonflement, 2) + " Hz, "
                                     + debruiteur::enDb (a.niveauRonflement)));
    // clang-format on
    lignes.add ("bruit de fond : " + debruiteur::enDb (a.niveauBruit) + utf8 (" (profil tiré ") + origine (a.origineProfil) + ")");
    lignes.add ("voix : " + debruiteur::enDb (a.niveauVoix));
    lignes.add ("silences : " + juce::String (a.silences ? "oui" : "non") + utf8 (", variabilité ")
                + debruiteur::avecVirgule (a.variabilite, 1) + " dB");

    if (! r.reglages.empty())
        lignes.add (utf8 ("réglages proposés : ") + enOptions (r.reglages));
    lignes.add (r.reussi() ? r.message : kestrom::autoreglage::Auto::texteEchec (r.erreur));
    return lignes.joinIntoString ("\n");
}

juce::String rapportJson (const debruiteur::AnalyseBruit& a, const kestrom::autoreglage::Resultat& r)
{
    auto profil = std::make_unique<juce::DynamicObject>();
    profil->setProperty ("pasHz", a.profil.pasHz);
    profil->setProperty ("secondes", (double) a.profil.secondes);
    juce::Array<juce::var> dsp;
    for (auto v : a.profil.dsp)
        dsp.add ((double) v);
    profil->setProperty ("dsp", dsp);

    auto reglages = std::make_unique<juce::DynamicObject>();
    for (const auto& [id, valeur] : r.reglages)
        reglages->setProperty (id, valeur);

    auto objet = std::make_unique<juce::DynamicObject>();
    objet->setProperty ("ronflement", a.ronflement);
    objet->setProperty ("harmoniques", a.harmoniques);
    objet->setProperty ("frequenceRonflement", a.frequenceRonflement);
    objet->setProperty ("niveauRonflement", a.niveauRonflement);
    objet->setProperty ("niveauBruit", a.niveauBruit);
    objet->setProperty ("niveauVoix", a.niveauVoix);
    objet->setProperty ("silences", a.silences);
    objet->setProperty ("origineProfil", a.origineProfil);
    objet->setProperty ("variabilite", a.variabilite);
    // release() hands the bare pointer to a var, which then owns it by reference count; profil and
    // reglages are null after these two calls.
    objet->setProperty ("profil", profil.release());
    objet->setProperty ("reglages", reglages.release());
    objet->setProperty ("message", r.message);
    objet->setProperty ("erreur", r.erreur);
    return juce::JSON::toString (juce::var (objet.release()), true);
}

}  // namespace velourin
