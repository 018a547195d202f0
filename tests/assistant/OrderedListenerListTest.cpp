/*
 * Checks who is called, and in what order, when listeners are added or removed, also from inside a
 * callback. A fixture registers four recorders that write their names to one log, and a hook on
 * the second changes the list in the middle of a walk. The log of that walk is compared first,
 * then the log of a second walk without the hook, which shows what the list was left with.
 */
#include "assistant/OrderedListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace oq;

namespace
{
    struct Recorder
    {
        std::string name;
        std::vector<std::string>* log;
        std::function<void()> onCall;

        void called()
        {
            log->push_back (name);

            if (onCall)
                onCall();
        }
    };

    struct Fixture
    {
        Fixture()
        {
            for (const auto* name : { "a", "b", "c", "d" })
                recorders.push_back ({ name, &log, {} });

            // The list keeps pointers to the vector's elements, so they are added only after the
            // vector has been filled: growing it could move them.
            for (auto& r : recorders)
                list.add (&r);
        }

        void notify() { list.call ([] (Recorder& r) { r.called(); }); }

        std::vector<std::string> log;
        std::vector<Recorder> recorders;
        OrderedListenerList<Recorder> list;
    };
} // namespace

TEST (OrderedListenerList, callsInRegistrationOrderAndIgnoresNullAndDuplicates)
{
    Fixture f;
    f.list.add (nullptr);
    f.list.add (&f.recorders[0]);

    f.notify();

    EXPECT_EQ (f.log, (std::vector<std::string> { "a", "b", "c", "d" }));
}

TEST (OrderedListenerList, changesDuringANotification)
{
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> arrange; // sets a hook on b
        std::vector<std::string> firstWalk, secondWalk;
    };

    // Outlives every fixture in the loop below. Its log is null until the case that adds it points
    // it at the current fixture's log.
    Recorder late { "late", nullptr, {} };

    const Case cases[] {
        { "removesItself", [] (Fixture& f) { f.recorders[1].onCall = [&f] { f.list.remove (&f.recorders[1]); }; },
          { "a", "b", "c", "d" }, { "a", "c", "d" } },
        { "removesOneAlreadyCalled", [] (Fixture& f) { f.recorders[1].onCall = [&f] { f.list.remove (&f.recorders[0]); }; },
          { "a", "b", "c", "d" }, { "b", "c", "d" } },
        { "removesOneNotYetCalled", [] (Fixture& f) { f.recorders[1].onCall = [&f] { f.list.remove (&f.recorders[2]); }; },
          { "a", "b", "d" }, { "a", "b", "d" } },
        { "addsOne", [&late] (Fixture& f) { late.log = &f.log; f.recorders[1].onCall = [&f, &late] { f.list.add (&late); }; },
          { "a", "b", "c", "d" }, { "a", "b", "c", "d", "late" } },
        { "clears", [] (Fixture& f) { f.recorders[1].onCall = [&f] { f.list.clear(); }; },
          { "a", "b" }, {} },
        { "notifiesAgainInside", [] (Fixture& f)
          {
              // The outer walk has called a and b when the hook removes a and starts an inner
              // walk. That one calls b, c and d, and then the outer walk goes on with c and d.
              f.recorders[1].onCall = [&f]
              {
                  f.recorders[1].onCall = nullptr;
                  f.list.remove (&f.recorders[0]);
                  f.notify();
              };
          },
          { "a", "b", "b", "c", "d", "c", "d" }, { "b", "c", "d" } },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        c.arrange (f);

        f.notify();
        EXPECT_EQ (f.log, c.firstWalk) << c.name;

        f.log.clear();
        // With no hook, the second walk leaves the list alone and shows its members as they stand.
        f.recorders[1].onCall = nullptr;
        f.notify();
        EXPECT_EQ (f.log, c.secondWalk) << c.name;
    }
}
