// The link member against a real server on loopback ports of this test process.

#include "tests/Lien.h"
#include "tests/ProcesseurEssai.h"
#include "link/Trame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#if ! defined(_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using essai::Olvarine;
using essai::pomperJusqua;

namespace
{
    juce::StringArray cles (const juce::var& o)
    {
        juce::StringArray c;
        if (auto* d = o.getDynamicObject())
            for (auto& p : d->getProperties())
                c.add (p.name.toString());
        return c;
    }

    float valeur (DebruiteurProcessor& p, const char* id) { return p.valeur ((size_t) juce::StringArray (IDS.data(), (int) IDS.size()).indexOf (id)); }

    void remettreParDefaut (DebruiteurProcessor& p)
    {
        for (auto* id : IDS)
        {
            auto* q = p.parametre (id);
            q->setValueNotifyingHost (q->getDefaultValue());
        }
    }

    /** Sends a "regler" that puts Output at a marker value and waits for it:
        everything sent before it has then been handled. */
    bool synchroniser (Olvarine& o, DebruiteurProcessor& p, double marque)
    {
        o.envoyer (kestrom::reseau::objet ({ { "type", "regler" }, { "parametre", "sortie" }, { "brut", marque } }));
        return pomperJusqua ([&] { return std::abs (valeur (p, "sortie") - marque) < 1e-3; }, 5000);
    }
}

TEST (Membre, BonjourPuisParametresAChaqueChangement)
{
    Olvarine o;
    ASSERT_TRUE (o.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();

    const auto bonjour = o.attendre ("bonjour");
    ASSERT_TRUE (bonjour.isObject());
    EXPECT_EQ (cles (bonjour).joinIntoString (","), "type,id,plugin,role,version,piste,logiciel,parametres");
    const auto id = bonjour["id"].toString();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (id, essai::membre (*p).id);
    EXPECT_EQ (bonjour["plugin"].toString(), "Velourin");
    EXPECT_EQ (bonjour["role"].toString(), "plugin");
    EXPECT_EQ (bonjour["version"].toString(), "1.0.0");
    EXPECT_EQ (bonjour["piste"].toString(), "");
    EXPECT_TRUE (bonjour["logiciel"].isString());

    const auto* liste = bonjour["parametres"].getArray();
    ASSERT_NE (liste, nullptr);
    ASSERT_EQ (liste->size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& q = liste->getReference (i);
        EXPECT_EQ (q["id"].toString(), IDS[(size_t) i]);
        EXPECT_EQ (cles (q).joinIntoString (","), "id,nom,valeur,brut,texte,pas");
        EXPECT_TRUE (q["pas"].isInt());
    }
    const auto& reduction = liste->getReference (0);
    EXPECT_NEAR ((double) reduction["brut"], p->valeur (iReduction), 1e-6);
    EXPECT_NEAR ((double) reduction["valeur"], p->parametre ("reduction")->getValue(), 1e-6);
    // A text that already ends with its unit does not get it twice.
    for (const auto& q : *liste)
    {
        EXPECT_FALSE (q["texte"].toString().endsWith ("dB dB")) << q["texte"].toString().toStdString();
    }
    EXPECT_TRUE (pomperJusqua ([&] { return essai::membre (*p).estRelie(); }, 1000));

    // Nothing changes: no "parametres" (three comparisons at least).
    essai::pomper (800);
    for (auto& m : o.prendre())
    {
        EXPECT_NE (m["type"].toString(), "parametres");
    }

    // One move, one list; moving back, another.
    auto* mix = p->parametre ("mix");
    const float avant = mix->getValue();
    mix->setValueNotifyingHost (0.25f);
    auto parametres = o.attendre ("parametres");
    ASSERT_TRUE (parametres.isObject());
    EXPECT_EQ (cles (parametres).joinIntoString (","), "type,parametres");
    ASSERT_EQ (parametres["parametres"].size(), 10);
    EXPECT_NEAR ((double) parametres["parametres"][iMix]["valeur"], 0.25, 1e-6);

    mix->setValueNotifyingHost (avant);
    parametres = o.attendre ("parametres");
    ASSERT_TRUE (parametres.isObject());
    EXPECT_NEAR ((double) parametres["parametres"][iMix]["valeur"], avant, 1e-6);
    essai::pomper (600);
    for (auto& m : o.prendre())
    {
        EXPECT_NE (m["type"].toString(), "parametres");
    }

    // A move just before the instance goes, between two comparisons, still
    // reaches the peer: the member compares once more on its way out.
    mix->setValueNotifyingHost (0.75f);
    p.reset();
    parametres = o.attendre ("parametres", 1000);
    ASSERT_TRUE (parametres.isObject());
    EXPECT_NEAR ((double) parametres["parametres"][iMix]["valeur"], 0.75, 1e-6);
}

TEST (Membre, Regler)
{
    Olvarine o;
    ASSERT_TRUE (o.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    ASSERT_TRUE (o.attendre ("bonjour").isObject());

    // (message body, parameter to look at, expected raw value; NAN = unchanged from the default)
    struct Cas
    {
        const char* corps;
        const char* id;
        float attendu;
    };
    const Cas cas[] = {
        { R"({"type":"regler","parametre":"reduction","brut":18})", "reduction", 18.0f },
        { R"({"type":"regler","parametre":"mix","valeur":0.5})", "mix", 50.0f },
        { R"({"type":"regler","parametre":"reduction","brut":6,"valeur":1})", "reduction", 6.0f },
        { R"({"type":"regler","parametre":"reduction","brut":1000})", "reduction", 40.0f },
        { R"({"type":"regler","parametre":"reduction","brut":-1e300})", "reduction", 0.0f },
        { R"({"type":"regler","parametre":"mix","valeur":-3})", "mix", 0.0f },
        { R"({"type":"regler","parametre":"mix"})", "mix", 0.0f },  // missing value reads as 0
        { R"({"type":"regler","parametre":"reduction","brut":1e999})", "reduction", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":-1e999})", "reduction", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":"18"})", "reduction", 18.0f },  // plain decimal text
        { R"({"type":"regler","parametre":"mix","valeur":"0.5"})", "mix", 50.0f },
        { R"({"type":"regler","parametre":"reduction","brut":"0x12"})", "reduction", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":"18 dB"})", "reduction", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":""})", "reduction", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":"1e999"})", "reduction", NAN },
        { R"({"type":"regler","parametre":"mix","valeur":"abc"})", "mix", NAN },
        { R"({"type":"regler","parametre":"reduction","brut":[18]})", "reduction", NAN },
        { R"({"type":"regler","parametre":"mix","valeur":1e999})", "mix", NAN },
        { R"({"type":"regler","parametre":"inconnu","brut":3})", "reduction", NAN },
        { R"({"type":"regler","parametre":{"a":1},"valeur":0.5})", "mix", NAN },
        { R"({"type":"bienvenue","parametre":"reduction","brut":3})", "reduction", NAN },
        { R"({"type":"REGLER","parametre":"reduction","brut":3})", "reduction", NAN },
    };

    double marque = 1.0;
    for (const auto& c : cas)
    {
        remettreParDefaut (*p);
        const float parDefaut = valeur (*p, c.id);
        o.serveur.envoyer (c.corps);
        marque = -marque - 0.5;  // never the value the case starts from
        ASSERT_TRUE (synchroniser (o, *p, marque)) << c.corps;

        const float v = valeur (*p, c.id);
        EXPECT_TRUE (std::isfinite (v)) << c.corps;
        EXPECT_NEAR (v, std::isnan (c.attendu) ? parDefaut : c.attendu, 1e-3) << c.corps;
    }
}

TEST (Membre, TroisiemePortTrouveSeptiemeJamais)
{
    {
        Olvarine septieme (6);
        ASSERT_TRUE (septieme.ouvert);
        auto p = std::make_unique<DebruiteurProcessor>();
        // More than a whole pass of the six ports.
        essai::pomper (2500);
        EXPECT_EQ (septieme.serveur.connexionsAcceptees(), 0);
        EXPECT_FALSE (essai::membre (*p).estRelie());
    }

    Olvarine troisieme (2);
    ASSERT_TRUE (troisieme.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_TRUE (troisieme.attendre ("bonjour", 2000).isObject());
    EXPECT_EQ (troisieme.serveur.connexionsAcceptees(), 1);
}

TEST (Membre, ReconnexionAvecLeMemeIdEtLaPiste)
{
    auto o = std::make_unique<Olvarine>();
    ASSERT_TRUE (o->ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    const auto premier = o->attendre ("bonjour");
    ASSERT_TRUE (premier.isObject());

    // The host names the track: one "piste", not repeated for the same name.
    DebruiteurProcessor::TrackProperties t;
    t.name = juce::String::fromUTF8 ("Voix é");
    p->updateTrackProperties (t);
    p->updateTrackProperties (t);
    auto piste = o->attendre ("piste");
    EXPECT_EQ (piste["piste"].toString(), t.name);
    EXPECT_EQ (kestrom::reseau::enJSON (piste), juce::String::fromUTF8 (R"({"type": "piste", "piste": "Voix é"})"));
    essai::pomper (400);
    for (auto& m : o->prendre())
    {
        EXPECT_NE (m["type"].toString(), "piste");
    }

    // Olvarine quits: the member notices, and sends nothing meanwhile.
    o.reset();
    EXPECT_TRUE (pomperJusqua ([&] { return ! essai::membre (*p).estRelie(); }, 2000));
    t.name = "Voix 2";
    p->updateTrackProperties (t);

    // It comes back on another of the six ports.
    Olvarine retour (3);
    ASSERT_TRUE (retour.ouvert);
    const auto second = retour.attendre ("bonjour", 5000);
    ASSERT_TRUE (second.isObject());
    EXPECT_EQ (second["id"].toString(), premier["id"].toString());
    EXPECT_EQ (second["piste"].toString(), "Voix 2");
    EXPECT_TRUE (pomperJusqua ([&] { return essai::membre (*p).estRelie(); }, 1000));
    // "bonjour" was the first thing sent on the new connection.
    EXPECT_EQ (retour.serveur.connexionsAcceptees(), 1);

#if ! defined(_WIN32)  // POSIX descriptors, which take the lowest free number
    // The dropped connection's socket was closed once, when the new one
    // replaced it: files opened since take the freed numbers, and a second
    // close of one of them (at the next drop, or at the member's end) would
    // close a file of the host's. They all survive both.
    std::vector<std::pair<int, ino_t>> temoins;
    for (int i = 0; i < 16; ++i)
    {
        char nom[] = "/tmp/velourin-temoin-XXXXXX";
        const int fd = ::mkstemp (nom);
        ASSERT_GE (fd, 0);
        ::unlink (nom);
        struct stat s
        {};
        ASSERT_EQ (::fstat (fd, &s), 0);
        temoins.emplace_back (fd, s.st_ino);
    }
#endif
    retour.serveur.fermer();
    EXPECT_TRUE (pomperJusqua ([&] { return ! essai::membre (*p).estRelie(); }, 2000));
    Olvarine encore (1);
    ASSERT_TRUE (encore.ouvert);
    EXPECT_TRUE (encore.attendre ("bonjour", 5000).isObject());
    p.reset();
#if ! defined(_WIN32)
    for (const auto& [fd, inode] : temoins)
    {
        struct stat s
        {};
        EXPECT_EQ (::fstat (fd, &s), 0) << "descriptor " << fd << " closed under the test";
        EXPECT_EQ (s.st_ino, inode) << "descriptor " << fd;
        ::close (fd);
    }
#endif
}

// Linux keeps 15 bytes of a thread's name and refuses a longer one, leaving
// the thread under the process's name: each of ours shows under its own.
#if ! defined(_WIN32)  // the threads' names as Linux shows them
TEST (Membre, LesFilsPortentLeurNom)
{
    Olvarine o;
    ASSERT_TRUE (o.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    ASSERT_TRUE (o.attendre ("bonjour").isObject());

    const auto nomsDesFils = [] {
        std::set<std::string> noms;
        for (const auto& tache : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            noms.insert (tache.getChildFile ("comm").loadFileAsString().trimEnd().toStdString());
        return noms;
    };
    // A low-priority thread names itself when it first runs, which may wait on a busy machine.
    const std::set<std::string> attendus { "Velourin mesure", "Reseau Kestrom", "Kestrom lecture" };
    std::set<std::string> manquants;
    pomperJusqua ([&] {
        const auto noms = nomsDesFils();
        manquants.clear();
        std::set_difference (attendus.begin(), attendus.end(), noms.begin(), noms.end(), std::inserter (manquants, manquants.end()));
        return manquants.empty();
    },
                  5000);
    for (const auto& nom : manquants)
        ADD_FAILURE() << "no thread named " << nom;
}
#endif

//==============================================================================
namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool memoireMesurable = false;  // the sanitizers' own reservations blur it
#else
    constexpr bool memoireMesurable = true;
#endif

    /** A line of /proc/self/status in bytes ("VmPeak", "VmHWM"), 0 where unknown. */
    int64_t memoire (const std::string& cle)
    {
        std::ifstream f ("/proc/self/status");
        for (std::string ligne; std::getline (f, ligne);)
            if (ligne.rfind (cle + ":", 0) == 0)
                return std::stoll (ligne.substr (cle.size() + 1)) * 1024;
        return 0;
    }

    std::vector<uint8_t> entete (uint32_t magique, uint32_t taille)
    {
        std::vector<uint8_t> e (8);
        for (int i = 0; i < 4; ++i)
        {
            e[(size_t) i] = (uint8_t) (magique >> (8 * i));
            e[(size_t) i + 4] = (uint8_t) (taille >> (8 * i));
        }
        return e;
    }

    std::vector<uint8_t> trameDe (const std::string& corps)
    {
        const auto m = kestrom::reseau::trame::encoder (corps.data(), corps.size());
        const auto* o = static_cast<const uint8_t*> (m.getData());
        return std::vector<uint8_t> (o, o + m.getSize());
    }
}

// What a hostile or broken server may send after "bonjour". Framing faults
// close the connection (and the member comes back); bad contents are dropped
// with the connection kept. Either way nothing crashes, no parameter changes
// and the link works afterwards.
TEST (Membre, ServeurHostile)
{
    std::string profond (100000, '[');
    struct Cas
    {
        const char* nom;
        std::vector<uint8_t> octets;
        bool coupe;
    };
    const Cas cas[] = {
        { "trame de 2 Go", entete (kestrom::reseau::trame::magique, 0x80000000u), true },
        { "trame de 4 Go", entete (kestrom::reseau::trame::magique, 0xffffffffu), true },
        { "trame de 1 Mio + 1", entete (kestrom::reseau::trame::magique, (1u << 20) + 1), true },
        { "mauvais nombre magique", entete (0x54534B45u, 2), true },
        { "octets au hasard", { 'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n' }, true },
        { "corps pas JSON", trameDe ("\x01\x02 pas du json"), false },
        { "tableau", trameDe ("[{\"type\":\"regler\",\"parametre\":\"mix\",\"valeur\":0}]"), false },
        { "imbrication profonde", trameDe (profond), false },
        { "chaine enorme", trameDe ("{\"type\":\"" + std::string (1000000, 'x') + "\"}"), false },
        { "n hors des entiers", trameDe ("{\"type\":\"ecoute-chef\",\"n\":1e300}"), false },
        { "n negatif enorme", trameDe ("{\"type\":\"ecoute-chef\",\"n\":-99999999999}"), false },
        { "trame vide", entete (kestrom::reseau::trame::magique, 0), false },
    };

    Olvarine o;
    ASSERT_TRUE (o.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    ASSERT_TRUE (o.attendre ("bonjour").isObject());
    const auto pic = memoire ("VmPeak");

    double marque = 2.0;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto& octets = c.octets;
        const int acceptees = o.serveur.connexionsAcceptees();
        o.serveur.envoyerBrut (octets.data(), octets.size());

        if (c.coupe)
        {
            // The member drops the connection at once, without waiting for the announced body,
            // then finds the server again.
            EXPECT_TRUE (pomperJusqua ([&] { return o.serveur.connexionsAcceptees() > acceptees; }, 5000));
            EXPECT_TRUE (o.attendre ("bonjour", 5000).isObject());
            EXPECT_TRUE (pomperJusqua ([&] { return essai::membre (*p).estRelie(); }, 2000));
        }

        marque = -marque - 0.5;
        ASSERT_TRUE (synchroniser (o, *p, marque));
        if (! c.coupe)
        {
            EXPECT_EQ (o.serveur.connexionsAcceptees(), acceptees);
        }
        EXPECT_NEAR (valeur (*p, "mix"), 100.0f, 1e-3);
    }

    // Nothing the size of an announced frame was ever reserved.
    if (memoireMesurable && pic > 0)
    {
        EXPECT_LT (memoire ("VmPeak") - pic, (int64_t) 1 << 30);
    }
}

// A server that writes faster than the message thread reads: the member stops
// reading while too much waits for the message thread, so memory stays
// bounded, and every message still arrives.
TEST (Membre, DelugeDeMessages)
{
    Olvarine o;
    ASSERT_TRUE (o.ouvert);
    auto p = std::make_unique<DebruiteurProcessor>();
    ASSERT_TRUE (o.attendre ("bonjour").isObject());

    int recus = 0;
    essai::membre (*p).surMessage = [&recus] (const juce::var& m) { if (m["type"] == "deluge") ++recus; };

    constexpr int nombre = 64;
    const auto corps = "{\"type\":\"deluge\",\"x\":\"" + std::string ((1 << 20) - 40, 'x') + "\"}";
    const auto t = trameDe (corps);
    const auto pic = memoire ("VmHWM");

    std::thread ecrivain ([&] { for (int i = 0; i < nombre; ++i) o.serveur.envoyerBrut (t.data(), t.size()); });
    // The message thread is busy elsewhere for a while.
    juce::Thread::sleep (1500);
    if (memoireMesurable && pic > 0)
    {
        EXPECT_LT (memoire ("VmHWM") - pic, (int64_t) 24 << 20);
    }

    EXPECT_TRUE (pomperJusqua ([&] { return recus == nombre; }, 60000));
    ecrivain.join();
    EXPECT_EQ (recus, nombre);
    EXPECT_TRUE (essai::membre (*p).estRelie());
}
