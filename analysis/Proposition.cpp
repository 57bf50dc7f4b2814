#include "analysis/Proposition.h"
#include "engine/TableParametres.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace debruiteur
{

namespace
{
    // Reduction: bring the noise toward -64 dB, stay 4 dB under the voice-to-noise
    // distance, never under 6 dB nor over the cap (24 at most).
    constexpr double cibleBruitDb = 64.0;
    constexpr double margeVoixDb = 4.0;
    constexpr double reductionMin = 6.0, reductionPlafond = 24.0;
    constexpr double reductionSansSilence = 10.0;  // the noise was only estimated: stay mild

    // Sensitivity from the noise's spread over the pauses.
    constexpr double sensibiliteDefaut = 5.0, sensibiliteSansSilence = 4.5;
    constexpr double variabiliteNeutre = 1.0, pointsParDb = 1.5, hausseMax = 3.0;

    // The check: the voice may lose half a decibel, four back-offs at most.
    constexpr double perteVoixAdmise = -0.5;
    constexpr int reculsMax = 4;
    constexpr double pasSensibilite = 1.5, seuilSensibilite = 2.5, pasReduction = 3.0;

    constexpr double bruitInaudible = -299.0;
    constexpr double bruitDejaPropre = -90.0;

    double auDemi (double x) { return std::round (2.0 * x) / 2.0; }

}

juce::String enDb (double niveau)
{
    const double r = std::round (niveau);
    const juce::String chiffres ((int64_t) std::abs (r));
    return (r < -0.01 ? utf8 (SIGNE_MOINS) : juce::String()) + chiffres + " dB";
}

namespace
{
    bool avecRonflement (const Reglages& r) { return r.ronflement == 1 || r.ronflement == 2; }

    int canauxDe (const juce::AudioBuffer<float>& extrait) { return extrait.getNumChannels() >= 2 ? 2 : 1; }

    /** What the settings should leave of the excerpt's voice: the excerpt with
        their hum notches alone applied. Removing the hum is the point, not a
        loss of voice. Without hum removal it is the excerpt itself. */
    juce::AudioBuffer<float> voixAGarder (const juce::AudioBuffer<float>& extrait, double frequence, const Reglages& reglages)
    {
        Reglages notches;
        notches.reduction = 0.0f;
        notches.ronflement = reglages.ronflement;
        notches.harmoniques = reglages.harmoniques;
        Moteur moteur;
        moteur.preparer (frequence, canauxDe (extrait));
        return deuxPassages (moteur, extrait, notches, canauxDe (extrait));
    }

    /** The voice's power change between the level frames of the reference
        (`avant`) and the excerpt processed with the settings. */
    double verifierContre (const juce::AudioBuffer<float>& extrait, const Trames& avant, double frequence,
                           const Reglages& reglages, const Profil& profil)
    {
        const int c = canauxDe (extrait);
        Moteur moteur;
        moteur.preparer (frequence, c);
        if (profil.estValide())
            moteur.amorcer (profil);

        const auto traite = deuxPassages (moteur, extrait, reglages, c);
        const auto apres = decouper (traite, traite.getNumSamples(), ordreNiveaux (frequence), frequence);

        const auto n = avant.puissances.size();
        if (n < (size_t) tramesMinimum || apres.puissances.size() != n)
            return 0.0;

        const double seuil = seuilVoixDb (avant);

        double O = 0.0, P = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            if (niveauTrameDb (avant.puissances[i]) >= seuil)
            {
                O += avant.puissances[i];
                P += apres.puissances[i];
            }
        }

        return O > 0.0 ? niveauTrameDb (P) - niveauTrameDb (O) : 0.0;
    }

    /** The level frames of the reference, over the processed length (the
        excerpt less the engine's latency). */
    Trames tramesReference (const juce::AudioBuffer<float>& extrait, const juce::AudioBuffer<float>& reference, double frequence)
    {
        const int longueur = std::max (0, extrait.getNumSamples() - Decoupage::pour (frequence).tailleFenetre);
        return decouper (reference, longueur, ordreNiveaux (frequence), frequence);
    }

    /** The analysis's hum-free excerpt when it is the one these settings make from this excerpt. */
    const ExtraitSansRonflement* sansRonflementPour (const AnalyseBruit& a, const juce::AudioBuffer<float>& extrait,
                                                     double frequence, const Reglages& reglages)
    {
        const auto* s = a.sansRonflement.get();
        if (s == nullptr || s->trames == nullptr || s->ronflement != reglages.ronflement || s->harmoniques != reglages.harmoniques
            || s->frequence != frequence || s->nbEchantillonsSource != extrait.getNumSamples()
            || s->nbCanauxSource != extrait.getNumChannels())
            return nullptr;
        return s;
    }
}

double verifier (const juce::AudioBuffer<float>& extrait, double frequence, const Reglages& reglages, const Profil& profil)
{
    if (! avecRonflement (reglages))
        return verifierContre (extrait, tramesReference (extrait, extrait, frequence), frequence, reglages, profil);
    return verifierContre (extrait, tramesReference (extrait, voixAGarder (extrait, frequence, reglages), frequence), frequence, reglages, profil);
}

namespace
{
    bool ronflementTrouve (const AnalyseBruit& a) { return a.ronflement == 1 || a.ronflement == 2; }

    /** The values Auto applies, in the order it applies them; Harmonics
        last, and only with a hum found. */
    std::vector<std::pair<juce::String, double>> reglagesProposes (const AnalyseBruit& a, double R, double S)
    {
        std::vector<std::pair<juce::String, double>> reglages;
        const auto proposer = [&reglages] (IndexParametre i, double valeur) { reglages.emplace_back (IDS[(size_t) i], valeur); };
        proposer (iReduction, R);
        proposer (iSensibilite, S);
        proposer (iLissage, defautDe (iLissage));
        proposer (iRonflement, (double) a.ronflement);
        proposer (iAdaptatif, 1.0);
        proposer (iApprendre, 0.0);
        proposer (iEcoute, 0.0);
        proposer (iMix, defautDe (iMix));
        proposer (iSortie, defautDe (iSortie));
        if (ronflementTrouve (a))
            proposer (iHarmoniques, (double) std::max (1, a.harmoniques));
        return reglages;
    }

    /** "Bruit de fond −45 dB, ronflement 50 Hz trouvé → Reduction 19 dB, Sensitivity 6,5" */
    juce::String messageDe (const AnalyseBruit& a, double R, double S)
    {
        const auto debut = (a.silences || a.origineProfil == AnalyseBruit::depuisSuivi)
                               ? juce::String ("Bruit de fond ")
                               : utf8 ("Pas de vrai silence : bruit estimé à ");
        const auto ronflement = ronflementTrouve (a) ? "ronflement " + juce::String (a.ronflement == 1 ? "50" : "60") + utf8 (" Hz trouvé")
                                                     : juce::String ("pas de ronflement");
        const auto reduction = std::abs (R - std::round (R)) > 0.01 ? avecVirgule (R, 1) : juce::String ((int) std::round (R));

        return debut + enDb (a.niveauBruit) + ", " + ronflement + utf8 (" \u2192 Reduction ") + reduction
               + " dB, Sensitivity " + avecVirgule (S, 1);
    }
}

kestrom::autoreglage::Resultat resultatDe (const AnalyseBruit& a, const juce::AudioBuffer<float>& extrait,
                                           double frequence, Profil* profilTrouve, double reductionMax)
{
    kestrom::autoreglage::Resultat resultat;
    const double B = a.niveauBruit, V = a.niveauVoix;

    if (B <= bruitInaudible)
    {
        resultat.erreur = utf8 ("je n'ai pas assez entendu : lance la lecture d'un passage de ta piste");
        return resultat;
    }

    if (B < bruitDejaPropre && a.ronflement == 0)
    {
        resultat.erreur = utf8 ("ta piste est déjà très propre (bruit de fond ") + enDb (B)
                          + utf8 (", pas de ronflement) : rien à enlever");
        return resultat;
    }

    const double plafond = reductionMax < reductionMin ? reductionMin : std::min (reductionPlafond, reductionMax);
    double R1 = auDemi (B + cibleBruitDb);
    R1 = R1 < reductionMin ? reductionMin : std::min (plafond, R1);
    double R = std::max (reductionMin, std::min (auDemi (V - B - margeVoixDb), R1));

    double S;
    if (a.silences)
    {
        const double q = (a.variabilite - variabiliteNeutre) * pointsParDb;
        S = q < 0.0 ? sensibiliteDefaut : auDemi (std::min (hausseMax, q) + sensibiliteDefaut);
    }
    else if (a.origineProfil == AnalyseBruit::depuisSuivi)
    {
        S = sensibiliteSansSilence;
    }
    else
    {
        R = std::min (reductionSansSilence, R);
        S = sensibiliteSansSilence;
    }

    const auto candidat = [&] {
        Reglages r;
        r.reduction = (float) R;
        r.sensibilite = (float) S;
        r.lissage = defautDe (iLissage);
        r.ronflement = a.ronflement;
        r.harmoniques = ronflementTrouve (a) ? std::max (1, a.harmoniques) : (int) defautDe (iHarmoniques);
        r.adaptatif = true;
        r.apprendre = false;
        r.ecoute = false;
        r.mix = defautDe (iMix);
        r.sortie = defautDe (iSortie);
        return r;
    };

    // The voice to keep does not depend on Reduction and Sensitivity: its
    // level frames are made once for every check, or taken from the analysis
    // that already ran the same notches over the same excerpt.
    std::shared_ptr<const Trames> avant;
    if (! avecRonflement (candidat()))
        avant = std::make_shared<const Trames> (tramesReference (extrait, extrait, frequence));
    else if (const auto* s = sansRonflementPour (a, extrait, frequence, candidat()))
        avant = s->trames;
    else
        avant = std::make_shared<const Trames> (tramesReference (extrait, voixAGarder (extrait, frequence, candidat()), frequence));

    double v = verifierContre (extrait, *avant, frequence, candidat(), a.profil);
    for (int recul = 0; recul < reculsMax && v < perteVoixAdmise; ++recul)
    {
        if (S > seuilSensibilite)
            S = std::max (0.0, S - pasSensibilite);
        else
            R = std::max (reductionMin, R - pasReduction);
        v = verifierContre (extrait, *avant, frequence, candidat(), a.profil);
    }

    if (profilTrouve != nullptr)
        *profilTrouve = a.profil;

    resultat.reglages = reglagesProposes (a, R, S);
    resultat.message = messageDe (a, R, S);
    return resultat;
}

}  // namespace debruiteur
