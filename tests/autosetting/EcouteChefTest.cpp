// Measurement on request (kestrom::autoreglage::EcouteChef): request numbers,
// the status object and its property order, waiting behind a computation, the
// late-result guard, failures; and the processor's measurement function.

#include "tests/Banc.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using kestrom::autoreglage::Auto;
using kestrom::autoreglage::EcouteChef;

namespace
{
    juce::StringArray proprietes (const juce::var& v)
    {
        juce::StringArray noms;
        if (auto* o = v.getDynamicObject())
            for (const auto& p : o->getProperties())
                noms.add (p.name.toString());
        return noms;
    }

    juce::AudioBuffer<float> constant (int n, float v)
    {
        juce::AudioBuffer<float> b (1, n);
        b.clear();
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, v);
        return b;
    }

    juce::var requete (int n)
    {
        return juce::JSON::parse ("{\"type\": \"ecoute-chef\", \"n\": " + juce::String (n) + "}");
    }

    /** A measurement object at 100 Hz (600-sample capture) on a real parameter
        set, with a measurement that can be held until the test releases it. */
    struct Essai
    {
        DebruiteurProcessor processeur;
        EcouteChef ec;
        double maintenantMs = 1000.0;

        std::mutex m;
        std::condition_variable cv;
        bool retenir = false, commencee = false;
        int appels = 0;
        juce::var aRendre;

        Essai()
        {
            ec.controleur.horloge = [this] { return maintenantMs; };
            ec.mesure = [this] (const juce::AudioBuffer<float>& e, double f, const juce::var& demande) {
                std::unique_lock<std::mutex> verrou (m);
                ++appels;
                commencee = true;
                cv.notify_all();
                cv.wait (verrou, [this] { return ! retenir; });
                if (! aRendre.isVoid())
                    return aRendre;

                auto o = std::make_unique<juce::DynamicObject>();
                o->setProperty ("bruit", -60.0);
                o->setProperty ("echantillons", e.getNumSamples());
                o->setProperty ("frequence", f);
                o->setProperty ("n", demande.getProperty ("n", {}));
                return juce::var (o.release());
            };
            ec.controleur.preparer (100.0, 1);
        }

        void recevoir (const juce::var& message) { ec.recevoir (message, essai::parametres (processeur)); }
        void recevoir (int n) { recevoir (requete (n)); }
        void entendre (int n) { ec.controleur.ecouter (constant (n, 0.2f)); }

        void attendreDebut()
        {
            std::unique_lock<std::mutex> verrou (m);
            cv.wait (verrou, [this] { return commencee; });
            commencee = false;
        }

        void liberer()
        {
            {
                const std::lock_guard<std::mutex> verrou (m);
                retenir = false;
            }
            cv.notify_all();
        }

        /** Ticks the inner controller until its worker's result is picked up. */
        void attendreCalcul()
        {
            for (int i = 0; i < 20000 && ec.controleur.etat() == Auto::Etat::calcul; ++i)
            {
                ec.controleur.timerCallback();
                if (ec.controleur.etat() == Auto::Etat::calcul)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            ASSERT_NE (ec.controleur.etat(), Auto::Etat::calcul);
        }

        std::vector<float> valeurs()
        {
            std::vector<float> v;
            for (auto* p : processeur.getParameters())
                v.push_back (p->getValue());
            return v;
        }
    };
}

//==============================================================================
TEST (EcouteChef, DeLaDemandeAuResultat)
{
    Essai e;
    EXPECT_TRUE (e.ec.etat().isVoid());
    EXPECT_EQ (e.ec.debutDemandeMs(), 0.0);
    const auto valeursAvant = e.valeurs();

    e.recevoir (3);
    EXPECT_GT (e.ec.debutDemandeMs(), 0.0);
    auto s = e.ec.etat();
    EXPECT_EQ (proprietes (s), juce::StringArray ({ "n", "fini", "phase", "progression" }));
    EXPECT_EQ ((int) s["n"], 3);
    EXPECT_TRUE (s["n"].isInt());
    EXPECT_FALSE ((bool) s["fini"]);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ ((double) s["progression"], 0.0);

    e.entendre (300);
    EXPECT_DOUBLE_EQ ((double) e.ec.etat()["progression"], 0.5);
    e.entendre (300);
    EXPECT_DOUBLE_EQ ((double) e.ec.etat()["progression"], 1.0);
    EXPECT_EQ (e.ec.etat()["phase"].toString(), "ecoute");  // until the timer sees the capture full

    e.retenir = true;
    e.ec.controleur.timerCallback();
    e.attendreDebut();
    s = e.ec.etat();
    EXPECT_EQ (proprietes (s), juce::StringArray ({ "n", "fini", "phase", "progression" }));
    EXPECT_EQ (s["phase"].toString(), "calcul");
    EXPECT_FALSE ((bool) s["fini"]);

    e.liberer();
    e.attendreCalcul();
    s = e.ec.etat();
    EXPECT_EQ (proprietes (s), juce::StringArray ({ "n", "fini", "resultat" }));
    EXPECT_EQ ((int) s["n"], 3);
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ ((int) s["resultat"]["echantillons"], 600);
    EXPECT_EQ ((double) s["resultat"]["frequence"], 100.0);
    EXPECT_EQ ((int) s["resultat"]["n"], 3);  // the request message reaches the measurement
    EXPECT_EQ (juce::JSON::toString (s, true),
               R"({"n": 3, "fini": true, "resultat": {"bruit": -60.0, "echantillons": 600, "frequence": 100.0, "n": 3}})");

    // The inner controller ends applied with its own text, and no parameter moved.
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::applique);
    EXPECT_EQ (e.ec.controleur.message(), utf8 (u8"Mesuré pour le mix auto d'Olvarine."));
    EXPECT_EQ (e.valeurs(), valeursAvant);

    // A new request starts from zero.
    e.recevoir (4);
    s = e.ec.etat();
    EXPECT_EQ ((int) s["n"], 4);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::ecoute);
    EXPECT_EQ (e.valeurs(), valeursAvant);
}

TEST (EcouteChef, NumerosDeDemande)
{
    struct Cas
    {
        const char* json;
        int n;        // 0: the status stays void
        bool ecoute;  // a listen starts
    };

    const Cas cas[] {
        { R"({"type": "ecoute-chef", "n": 3})", 3, true },
        { R"({"type": "ecoute-chef"})", 0, true },
        { R"({"type": "ecoute-chef", "n": 0})", 0, true },
        { R"({"type": "ecoute-chef", "n": 3.7})", 3, true },
        { R"({"type": "ecoute-chef", "n": -2})", -2, true },
        { R"({"type": "ecoute-chef", "n": "5"})", 5, true },
        { R"({"type": "ecoute-chef", "n": "abc"})", 0, true },
        { R"({"type": "ecoute-chef", "n": "1e00000000004935945191"})", 0, true },
        { R"({"type": "ecoute-chef", "n": [1, 2]})", 0, true },
        { R"({"type": "ecoute-chef", "n": {"a": 1}})", 0, true },
        { R"({"type": "ecoute-chef", "n": null})", 0, true },
        { R"({"type": "ecoute-chef", "n": 2147483648})", std::numeric_limits<int>::max(), true },
        { R"({"type": "ecoute-chef", "n": -1e300})", std::numeric_limits<int>::min(), true },
        { R"({"type": "ecoute-chef", "n": 1e300})", std::numeric_limits<int>::max(), true },
        { R"({"type": "regler", "n": 3})", 0, false },
        { R"({"type": "bonjour", "n": 3})", 0, false },
        { R"({"n": 3})", 0, false },
        { R"({"type": 3, "n": 3})", 0, false },
        { R"([1, 2, 3])", 0, false },
        { R"(pas du json)", 0, false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.json);
        Essai e;
        e.recevoir (juce::JSON::parse (c.json));
        const auto s = e.ec.etat();
        if (c.n == 0)
            EXPECT_TRUE (s.isVoid());
        else
            EXPECT_EQ ((int) s["n"], c.n);
        EXPECT_EQ (e.ec.controleur.etat(), c.ecoute ? Auto::Etat::ecoute : Auto::Etat::repos);
        EXPECT_EQ (e.ec.debutDemandeMs() > 0.0, c.ecoute);
    }

    // A void message (an empty body) is ignored too.
    Essai e;
    e.recevoir (juce::var());
    EXPECT_TRUE (e.ec.etat().isVoid());
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::repos);
}

TEST (EcouteChef, UneDeuxiemeDemandePendantLEcouteRepartDeZero)
{
    Essai e;
    e.recevoir (3);
    e.entendre (400);
    EXPECT_EQ (e.ec.controleur.nombreCaptures(), 400);

    e.recevoir (8);
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::ecoute);
    EXPECT_EQ (e.ec.controleur.nombreCaptures(), 0);
    const auto s = e.ec.etat();
    EXPECT_EQ ((int) s["n"], 8);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ ((double) s["progression"], 0.0);
}

TEST (EcouteChef, UneDemandePendantLeCalculAttendPuisRelance)
{
    Essai e;
    e.recevoir (3);
    e.entendre (600);
    e.retenir = true;
    e.ec.controleur.timerCallback();
    e.attendreDebut();
    ASSERT_EQ (e.ec.controleur.etat(), Auto::Etat::calcul);

    // Request 5 arrives while 3 computes: it waits, shown as "calcul".
    e.recevoir (5);
    auto s = e.ec.etat();
    EXPECT_EQ ((int) s["n"], 5);
    EXPECT_FALSE ((bool) s["fini"]);
    EXPECT_EQ (s["phase"].toString(), "calcul");
    e.ec.timerCallback();  // still computing: keeps waiting
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::calcul);

    // Request 3's result comes too late to be stored for 5.
    e.liberer();
    e.attendreCalcul();
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::applique);
    s = e.ec.etat();
    EXPECT_EQ ((int) s["n"], 5);
    EXPECT_FALSE ((bool) s["fini"]);
    EXPECT_EQ (s["phase"].toString(), "calcul");

    // The next tick starts 5's own listen.
    e.ec.timerCallback();
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::ecoute);
    EXPECT_EQ (e.ec.controleur.nombreCaptures(), 0);
    s = e.ec.etat();
    EXPECT_EQ (s["phase"].toString(), "ecoute");

    e.entendre (600);
    e.ec.controleur.timerCallback();
    e.attendreCalcul();
    s = e.ec.etat();
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ ((int) s["resultat"]["n"], 5);
    EXPECT_EQ (e.appels, 2);
}

TEST (EcouteChef, UneDemandePendantLeCalculEchoueAussiApresLui)
{
    // The previous computation fails while a request waits: the waiting
    // request does not report that failure, it starts its own listen.
    Essai e;
    e.aRendre = juce::var (5);
    e.recevoir (3);
    e.entendre (600);
    e.retenir = true;
    e.ec.controleur.timerCallback();
    e.attendreDebut();
    e.recevoir (6);
    e.liberer();
    e.attendreCalcul();
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::echec);
    EXPECT_EQ (e.ec.etat()["phase"].toString(), "calcul");
    e.ec.timerCallback();
    EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::ecoute);
    EXPECT_EQ ((int) e.ec.etat()["n"], 6);
}

TEST (EcouteChef, Echecs)
{
    struct Cas
    {
        const char* nom;
        std::function<void (Essai&)> preparer;
        bool entendu;  // 600 samples heard, else 25 s of silence
        const char* erreur;
        bool avecBruit;
    };

    const auto objetErreur = [] {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("bruit", -91.5);
        o->setProperty ("erreur", utf8 (u8"la piste est déjà propre"));
        return juce::var (o.release());
    }();

    const std::vector<Cas> cas {
        { "rien entendu en 25 s", [] (Essai&) {}, false,
          u8"je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto", false },
        { "la mesure lance une exception", [] (Essai& e) { e.ec.mesure = [] (const juce::AudioBuffer<float>&, double, const juce::var&) -> juce::var { throw std::runtime_error ("x"); }; },
          true, u8"la mesure a échoué", false },
        { "la mesure ne rend pas un objet", [] (Essai& e) { e.aRendre = juce::var ("texte"); }, true, u8"la mesure a échoué", false },
        { "pas de mesure installee", [] (Essai& e) { e.ec.mesure = nullptr; }, true, u8"la mesure a échoué", false },
        { "la derivation echoue", [objetErreur] (Essai& e) { e.aRendre = objetErreur; }, true, u8"la piste est déjà propre", true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Essai e;
        c.preparer (e);
        const auto valeursAvant = e.valeurs();
        e.recevoir (9);
        if (c.entendu)
            e.entendre (600);
        else
            e.maintenantMs += 25000.0;
        e.ec.controleur.timerCallback();
        e.attendreCalcul();

        EXPECT_EQ (e.ec.controleur.etat(), Auto::Etat::echec);
        const auto s = e.ec.etat();
        EXPECT_EQ (proprietes (s), juce::StringArray ({ "n", "fini", "erreur" }));
        EXPECT_EQ ((int) s["n"], 9);
        EXPECT_TRUE ((bool) s["fini"]);
        EXPECT_EQ (s["erreur"].toString(), utf8 (c.erreur));
        EXPECT_EQ (e.ec.controleur.message(), "Auto : " + utf8 (c.erreur) + ".");
        EXPECT_EQ (e.valeurs(), valeursAvant);
    }

    // Never prepared: fails at once.
    DebruiteurProcessor p;
    EcouteChef ec;
    ec.recevoir (requete (2), essai::parametres (p));
    const auto s = ec.etat();
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ (s["erreur"].toString(), utf8 (u8"le plugin n'est pas encore prêt : relance la lecture"));
}

//==============================================================================
// The processor's measurement function.
TEST (EcouteChefProcesseur, ObjetDeResultat)
{
    struct Cas
    {
        const char* nom;
        double bruit;
        int ronflement;
        juce::String erreur;
        juce::StringArray proprietes;
        int ronflementAttendu;
    };

    const juce::StringArray succes { "bruit", "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" };
    const std::vector<Cas> cas {
        { "50 Hz", -62.0, 1, {}, succes, 50 },
        { "60 Hz", -62.0, 2, {}, succes, 60 },
        { "sans ronflement", -62.0, 0, {}, succes, 0 },
        { "mode inconnu", -62.0, 3, {}, succes, 0 },
        { "bruit non mesure", -300.0, 0, {}, { "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" }, 0 },
        { "bruit a -299 exactement", -299.0, 0, "trop propre", { "erreur" }, 0 },
        { "echec avec bruit", -95.0, 1, "trop propre", { "bruit", "erreur" }, 0 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        DebruiteurProcessor::Proposition p;
        p.analyse.niveauBruit = c.bruit;
        p.analyse.niveauVoix = -20.5;
        p.analyse.ronflement = c.ronflement;
        p.analyse.harmoniques = 4;
        p.analyse.silences = true;
        p.resultat.erreur = c.erreur;
        p.resultat.message = "resume";
        p.resultat.reglages = { { "reduction", 11.5 }, { "sensibilite", 6.0 }, { "ronflement", 1.0 } };

        const auto o = DebruiteurProcessor::mesureDe (p);
        EXPECT_EQ (proprietes (o), c.proprietes);
        if (c.erreur.isNotEmpty())
        {
            EXPECT_EQ (o["erreur"].toString(), c.erreur);
            continue;
        }
        EXPECT_EQ ((int) o["ronflement"], c.ronflementAttendu);
        EXPECT_TRUE (o["ronflement"].isInt());
        EXPECT_EQ (proprietes (o["reglages"]), juce::StringArray ({ "reduction", "sensibilite", "ronflement" }));
        EXPECT_EQ ((double) o["reglages"]["reduction"], 11.5);
        EXPECT_EQ (o["resume"].toString(), "resume");
        EXPECT_EQ ((double) o["voix"], -20.5);
        EXPECT_EQ ((int) o["harmoniques"], 4);
        EXPECT_TRUE ((bool) o["silences"]);
        if (c.bruit > -299.0)
        {
            EXPECT_EQ ((double) o["bruit"], c.bruit);
        }
    }
}

TEST (EcouteChefProcesseur, MesureReelleSansToucherAuxReglages)
{
    constexpr double F = 48000.0;
    const auto x = essai::voixBruiteeAvecRonflement (F, (int) (7 * F));

    essai::Banc b (F, 1, 512);
    auto& p = *b.processeur;
    std::vector<float> avant;
    for (auto* parametre : p.getParameters())
        avant.push_back (parametre->getValue());

    essai::ecouteChef (p).recevoir (requete (3), essai::parametres (p));
    std::vector<std::vector<float>> c { x };
    b.traiter (c, 512);
    EXPECT_EQ (essai::ecouteChef (p).controleur.nombreCaptures(), 288000);

    essai::ecouteChef (p).controleur.timerCallback();
    for (int i = 0; i < 60000 && essai::ecouteChef (p).controleur.etat() == Auto::Etat::calcul; ++i)
    {
        essai::ecouteChef (p).controleur.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto s = essai::ecouteChef (p).etat();
    ASSERT_TRUE ((bool) s["fini"]) << juce::JSON::toString (s);
    const auto r = s["resultat"];
    ASSERT_TRUE (r.isObject()) << juce::JSON::toString (s);
    EXPECT_EQ (proprietes (r), juce::StringArray ({ "bruit", "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" }));
    EXPECT_EQ ((int) r["ronflement"], 50);
    EXPECT_GE ((int) r["harmoniques"], 1);
    EXPECT_TRUE ((bool) r["silences"]);
    EXPECT_LT ((double) r["bruit"], (double) r["voix"]);
    EXPECT_LE ((double) r["reglages"]["reduction"], 12.0);  // the measurement's ceiling
    EXPECT_TRUE (r["resume"].toString().startsWith ("Bruit de fond"));

    std::vector<float> apres;
    for (auto* parametre : p.getParameters())
        apres.push_back (parametre->getValue());
    EXPECT_EQ (apres, avant);
    EXPECT_NE (essai::requetes (essai::moteur (p)) & essai::Inspection::requeteAmorce, 0u);  // primed with the noise found
}

TEST (EcouteChef, UneDemandeDuLienArriveAuProcesseur)
{
    // What Olvarine sends beyond "regler" goes to the processor's measurement
    // object: an "ecoute-chef" request starts a run numbered as asked.
    auto p = std::make_unique<DebruiteurProcessor>();
    ASSERT_TRUE (essai::membre (*p).surMessage);
    EXPECT_EQ (essai::ecouteChef (*p).debutDemandeMs(), 0.0);

    essai::membre (*p).surMessage (juce::JSON::parse (R"({"type":"ecoute-chef","n":3})"));
    EXPECT_GT (essai::ecouteChef (*p).debutDemandeMs(), 0.0);
    const auto etat = essai::ecouteChef (*p).etat();
    EXPECT_EQ ((int) etat["n"], 3);
}
