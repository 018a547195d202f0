#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace oq
{

/** A listener list that calls its listeners in registration order (JUCE 7.0.5's
    ListenerList calls them in reverse).

    A null listener and a second addition of one already registered are ignored. During
    a notification, a listener removed before its turn is not called, one added is not
    called in that walk, and every other listener is called exactly once; notifications
    may nest. Message thread only; no lock is taken.
*/
template <typename ListenerType>
class OrderedListenerList
{
public:
    OrderedListenerList() = default;

    ~OrderedListenerList()
    {
        clear();
    }

    void add (ListenerType* listener)
    {
        if (listener != nullptr && ! contains (listener))
            listeners.push_back (listener);
    }

    void remove (ListenerType* listener)
    {
        const auto found = std::find (listeners.begin(), listeners.end(), listener);

        if (found == listeners.end())
            return;

        const auto index = (size_t) std::distance (listeners.begin(), found);
        listeners.erase (found);

        for (auto* walk = walks; walk != nullptr; walk = walk->outer)
        {
            if (index < walk->end)
                --walk->end;

            if (index < walk->next)
                --walk->next;
        }
    }

    /** Removes every listener; running notifications call no one else. */
    void clear()
    {
        listeners.clear();

        for (auto* walk = walks; walk != nullptr; walk = walk->outer)
            walk->next = walk->end = 0;
    }

    bool contains (ListenerType* listener) const
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    bool isEmpty() const { return listeners.empty(); }

    /** Calls callback (ListenerType&) on each listener in registration order. */
    template <typename Callback>
    void call (Callback&& callback)
    {
        Walk walk { 0, listeners.size(), walks };
        const ScopedWalk scope (*this, walk);

        while (walk.next < walk.end)
            callback (*listeners[walk.next++]);
    }

private:
    struct Walk
    {
        size_t next, end;
        Walk* outer;
    };

    struct ScopedWalk
    {
        ScopedWalk (OrderedListenerList& l, Walk& w) : list (l), walk (w) { list.walks = &walk; }
        ~ScopedWalk() { list.walks = walk.outer; }

        OrderedListenerList& list;
        Walk& walk;
    };

    std::vector<ListenerType*> listeners;
    Walk* walks = nullptr;

    JUCE_DECLARE_NON_COPYABLE (OrderedListenerList)
};

} // namespace oq
