#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace oqfake
{

/** A place where request threads wait until released.

    While closed, every `pass` waits until `release` hands it a ticket, `open` lifts the hold,
    or `stop` ends the wait for good. While open, `pass` returns at once.
*/
class HoldPoint
{
public:
    explicit HoldPoint (bool startClosed) : closed (startClosed) {}

    /** Returns false when the wait ended because of `stop`. */
    bool pass();

    void close();
    void open();

    /** Lets up to `count` of the requests held now (or arriving later) through. */
    void release (std::size_t count);

    /** Lets every request held now through; later ones are held again. */
    void releaseWaiting();

    std::size_t waiting() const;
    void stop();

    /** Undoes `stop`, for a server that starts again. */
    void resume();

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    bool closed;
    bool stopped = false;
    std::size_t waitingCount = 0;
    std::size_t tickets = 0;
};

} // namespace oqfake
