#include "cli/ServeurLien.h"
#include "link/Trame.h"
#include "look/Texte.h"

namespace trame = kestrom::reseau::trame;

struct ServeurLien::Client
{
    std::unique_ptr<juce::StreamingSocket> socket;
    int descripteur = -1;
    std::atomic<bool> arreter { false };
    std::atomic<bool> ouvert { true };
    std::thread lecteur;
};

ServeurLien::ServeurLien() = default;

ServeurLien::~ServeurLien() { fermer(); }

bool ServeurLien::ouvrir (int port)
{
    fermer();
    arreter = false;

    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->createListener (port, "127.0.0.1"))
        return false;

    ecoute = std::move (s);
    accepteur = std::thread ([this] { accepter(); });
    return true;
}

void ServeurLien::fermer()
{
    arreter = true;
    if (ecoute != nullptr)
        ecoute->close();
    // Joined before the clients are closed: after this no connection can be added, and every
    // reader thread has been stored in its Client.
    if (accepteur.joinable())
        accepteur.join();
    ecoute.reset();
    fermerClients();
}

void ServeurLien::fermerClients()
{
    std::list<std::unique_ptr<Client>> fin;
    {
        // The lock covers the swap alone. A reader may be inside surMessage calling envoyer, which
        // needs verrou, so joining it with the lock held would deadlock.
        std::lock_guard<std::mutex> l (verrou);
        fin.swap (clients);
    }

    for (auto& c : fin)
    {
        c->arreter = true;
        trame::couper (c->descripteur);
        if (c->lecteur.joinable())
            c->lecteur.join();
        // Released only after the join, because the reader uses the descriptor until it ends.
        c->socket.reset();
    }
}

void ServeurLien::accepter()
{
    while (! arreter.load())
    {
        std::unique_ptr<juce::StreamingSocket> s (ecoute->waitForNextConnection());
        if (arreter.load())
            return;
        if (s == nullptr)
        {
            if (arreter.load() || ! ecoute->isConnected())
                return;
            continue;
        }

        auto c = std::make_unique<Client>();
        c->descripteur = s->getRawSocketHandle();
        trame::preparer (c->descripteur);
        c->socket = std::move (s);
        auto* client = c.get();
        {
            std::lock_guard<std::mutex> l (verrou);
            clients.push_back (std::move (c));
        }
        ++acceptees;
        if (surConnexion)
            surConnexion();
        client->lecteur = std::thread ([this, client] { lire (*client); });
    }
}

void ServeurLien::lire (Client& c)
{
    juce::MemoryBlock corps;
    while (trame::lire (c.descripteur, corps, c.arreter) == trame::Lecture::trame)
        if (surMessage)
            surMessage (utf8 (static_cast<const char*> (corps.getData()), (int) corps.getSize()));

    c.ouvert = false;
}

int ServeurLien::connexionsOuvertes() const
{
    std::lock_guard<std::mutex> l (verrou);
    int n = 0;
    for (auto& c : clients)
        n += c->ouvert.load() ? 1 : 0;
    return n;
}

void ServeurLien::envoyer (const juce::String& texte)
{
    const auto m = trame::encoder (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
    envoyerBrut (m.getData(), m.getSize());
}

void ServeurLien::envoyerBrut (const void* octets, size_t taille)
{
    std::lock_guard<std::mutex> l (verrou);
    for (auto& c : clients)
        if (c->ouvert.load())
            trame::ecrire (c->descripteur, octets, taille, delaiEcritureMs);
}
