/*
 * Passes a track name given by the host to the link, skipping empty or unchanged names. The lock
 * covers only the stored name and is released before sending.
 */
#include "processor/DebruiteurProcessor.h"
#include "link/Json.h"

void DebruiteurProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    if (proprietes.name.isEmpty())
        return;

    {
        std::lock_guard<std::mutex> l (membre.verrou);
        if (membre.piste == proprietes.name)
            return;
        membre.piste = proprietes.name;
    }

    // Dropped while unlinked: the next "bonjour" carries the name.
    membre.envoyer (kestrom::reseau::objet ({ { "type", "piste" }, { "piste", proprietes.name } }));
}
