#pragma once

// How long to wait before connecting again to a server that could not be reached or closed
// the connection: 1 s, then twice as long after each failure in a row, at most 5 s; back to
// 1 s once a connection has been made. Five seconds at most, so that a decoder started before
// its TNC is connected within 5 s of the TNC coming up, and no pass begins unheard.

namespace tarn {

class ReconnectDelay {
public:
    static constexpr int kFirstSeconds = 1;
    static constexpr int kLongestSeconds = 5;

    // The wait before the next try, in seconds; each call doubles the one after it.
    int next() {
        const int wait = seconds_;
        seconds_ = seconds_ * 2 > kLongestSeconds ? kLongestSeconds : seconds_ * 2;
        return wait;
    }
    // A connection was made.
    void reset() { seconds_ = kFirstSeconds; }

private:
    int seconds_ = kFirstSeconds;
};

}  // namespace tarn
