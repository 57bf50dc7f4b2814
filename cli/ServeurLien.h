#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

/** The server end of the link on the loopback interface, as Olvarine runs it:
    accepts any number of members, reads their framed messages and writes to
    all of them. The link monitor and the link tests are built on it. */
class ServeurLien
{
public:
    ServeurLien();
    ~ServeurLien();

    /** Listens on 127.0.0.1:port; false when the port is taken. */
    bool ouvrir (int port);
    /** Stops listening and closes every connection, as when Olvarine quits. */
    void fermer();

    /** Called on a reader thread for every received body, as text (invalid
        JSON included). */
    std::function<void (const juce::String& corps)> surMessage;
    /** Called on the accepting thread for every new connection. */
    std::function<void()> surConnexion;

    /** One framed message (the UTF-8 text) to every open connection. */
    void envoyer (const juce::String& texte);
    /** Raw bytes to every open connection, for peers that do not play by the rules. */
    void envoyerBrut (const void* octets, size_t taille);

    int connexionsAcceptees() const noexcept { return acceptees.load(); }
    int connexionsOuvertes() const;

    static constexpr int delaiEcritureMs = 10000;

private:
    struct Client;
    void accepter();
    void lire (Client& client);
    void fermerClients();

    std::unique_ptr<juce::StreamingSocket> ecoute;
    std::thread accepteur;
    std::atomic<bool> arreter { false };
    mutable std::mutex verrou;
    std::list<std::unique_ptr<Client>> clients;
    std::atomic<int> acceptees { 0 };
};
