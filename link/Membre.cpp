#include "link/Membre.h"
#include "link/Connexion.h"
#include "link/Json.h"
#include "link/Port.h"

namespace kestrom::reseau
{
    namespace
    {
        juce::MemoryBlock corpsDe (const juce::var& message)
        {
            const auto texte = enJSON (message);
            return juce::MemoryBlock (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
        }

        /** A received number as float, finite values beyond float's range held at its edge. */
        float enFloat (double v) noexcept
        {
            // Casting 1e300 straight to float would be undefined; clamped first, it becomes about
            // 3.4e38, which is still finite.
            constexpr double limite = (double) std::numeric_limits<float>::max();
            return (float) juce::jlimit (-limite, limite, v);
        }
    }

    Membre::Membre (const juce::String& p, const juce::String& r, const juce::String& v)
        : juce::Thread ("Reseau Kestrom"), plugin (p), role (r), version (v), id (juce::Uuid().toString())
    {
    }

    Membre::~Membre()
    {
        // The thread is stopped first, so that it does not install a new connection after the
        // current one has been taken out.
        signalThreadShouldExit();
        notify();
        stopThread (3000);
        finDeFil.attendre();

        // Outlives the locked block, so the connection is destroyed with verrou free: a callback
        // its destructor waits for may need that lock in connectionLost.
        std::unique_ptr<Connexion> fin;
        {
            std::lock_guard<std::mutex> l (verrou);
            fin = std::move (connexion);
            relie = false;
        }
    }

    void Membre::run()
    {
        const FinDeFil::Marque marque (finDeFil);
        while (! threadShouldExit())
        {
            if (relie.load())
            {
                {
                    // Also noticed here, so a busy message thread cannot leave us "connected" to nothing.
                    std::lock_guard<std::mutex> l (verrou);
                    if (connexion == nullptr || connexion->estPerdue())
                        relie = false;
                }

                if (relie.load())
                    comparerParametres();
                wait (attenteRelieMs);
            }
            else
            {
                wait (chercher() ? attenteRelieMs : attenteRechercheMs);
            }
        }

        // On the way out, one last comparison: a change made just before the
        // member stops (an Auto that lands as a command ends) still reaches
        // the peer. The send is bounded by the connection's write time-out.
        if (relie.load())
            comparerParametres();
    }

    juce::var Membre::listeParametres()
    {
        return fournirParametres ? fournirParametres() : juce::var (juce::Array<juce::var>());
    }

    void Membre::comparerParametres()
    {
        if (! fournirParametres)
            return;

        const auto liste = fournirParametres();
        const auto texte = enJSON (liste);
        // Comparing the JSON text makes every published field count: a moved value, but also a new
        // name or displayed text.
        if (texte == dernierParametres)
            return;

        // Recorded whatever becomes of the send, which reports nothing back; a new connection
        // starts again with the whole list.
        dernierParametres = texte;
        envoyer (objet ({ { "type", "parametres" }, { "parametres", liste } }));
    }

    bool Membre::chercher()
    {
        std::unique_ptr<Connexion> nouvelle;
        const int premier = premierPort();

        for (int i = 0; i < nombrePorts && ! threadShouldExit(); ++i)
        {
            auto c = std::make_unique<Connexion> (*this);
            if (c->connectToSocket ("127.0.0.1", premier + i, delaiConnexionMs))
            {
                nouvelle = std::move (c);
                break;
            }
        }

        // The replaced connection is destroyed outside the lock: its destructor
        // waits for a callback that may itself be sending.
        std::unique_ptr<Connexion> ancienne;
        const bool trouve = nouvelle != nullptr;
        {
            std::lock_guard<std::mutex> l (verrou);
            ancienne = std::move (connexion);
            if (trouve)
            {
                connexion = std::move (nouvelle);
                relie = true;
                dernierParametres.clear();
            }
        }
        ancienne.reset();

        if (! trouve)
            return false;

        const auto liste = listeParametres();
        dernierParametres = enJSON (liste);

        std::lock_guard<std::mutex> l (verrou);
        if (connexion != nullptr)
            connexion->sendMessage (corpsDe (objet ({ { "type", "bonjour" },
                                                      { "id", id },
                                                      { "plugin", plugin },
                                                      { "role", role },
                                                      { "version", version },
                                                      { "piste", piste },
                                                      { "logiciel", logiciel },
                                                      { "parametres", liste } })));
        return true;
    }

    void Membre::envoyer (const juce::var& message)
    {
        std::lock_guard<std::mutex> l (verrou);
        if (connexion != nullptr && relie.load())
            connexion->sendMessage (corpsDe (message));
    }

    bool Membre::nommerPiste (const juce::String& nom)
    {
        if (nom.isEmpty())
            return false;
        std::lock_guard<std::mutex> l (verrou);
        if (piste == nom)
            return false;
        piste = nom;
        return true;
    }

    void Membre::recevoir (const juce::var& message)
    {
        // A body refused by lireJSON arrives as a void var: its type reads as empty, so it goes on
        // to surMessage, which must cope with it.
        const auto type = message.getProperty ("type", {}).toString();

        if (type == "regler")
        {
            // Only finite numbers get through: a parameter never becomes NaN or infinite.
            const auto parametre = message.getProperty ("parametre", {}).toString();
            const auto* o = message.getDynamicObject();
            double v = 0.0;

            // "brut" takes precedence by its presence, not by its validity: with "brut" set to
            // "abc" and "valeur" to 0.5, nothing is set.
            if (o != nullptr && o->hasProperty ("brut") && ! o->getProperty ("brut").isMethod())
            {
                if (surBrut && lireNombre (o->getProperty ("brut"), v))
                    surBrut (parametre, enFloat (v));
            }
            else if (surValeur && lireNombre (message.getProperty ("valeur", {}), v))
            {
                surValeur (parametre, enFloat (v));
            }
        }
        else if (type == "bienvenue")
        {
        }
        else if (surMessage)
        {
            surMessage (message);
        }
    }
}
