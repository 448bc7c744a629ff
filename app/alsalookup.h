// Finding the board's sound card while the program starts: "cat" prints
// ALSA's card list, which is searched for the board's card name.
#pragma once

struct AlsaLookup {
    enum class Result {
        Ok,
        CatNotStarted,  // "cat" could not be run
        NotFound,       // the list names no such card
    };
    Result result;
    int card;  // kAlsaCardNotFound unless Ok
};

// Runs "cat /proc/asound/cards" and waits for it (at most 30 s to start and
// 30 s to finish).
AlsaLookup findFirstAlsaCard(const char* deviceName);
