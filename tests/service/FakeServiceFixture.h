#pragma once

#include "service/RAIIJuceGUI.h"
#include "service/RequestScheduler.h"
#include "support/Pump.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace oqtest
{

/** How the callbacks of one request were called: how often, on which thread, and
    whether inside the call that started the request. */
struct CallRecord
{
    int calls = 0;
    bool offMessageThread = false;
    bool insideInitiatingCall = false;
};

/** The loopback fake services, a message thread and a scheduler of six workers.

    Each test registers the call record of every request it starts; after the teardown
    has drained the message queue, none of them may have been called more than once, off
    the message thread or inside its initiating call.
*/
class FakeServiceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (services.start());
    }

    void TearDown() override
    {
        scheduler.reset();
        guiGuard.reset();
        EXPECT_TRUE (pumpUntilGuiShutDown());

        for (const auto& record : records)
        {
            EXPECT_LE (record->calls, 1);
            EXPECT_FALSE (record->offMessageThread);
            EXPECT_FALSE (record->insideInitiatingCall);
        }
    }

    juce::URL serviceUrl (const std::string& basePath = {}) const
    {
        return juce::URL (juce::String (services.baseUrl() + basePath));
    }

    /** A record to note the calls of one request in; initiating tells whether the
        starting call is still running. */
    std::shared_ptr<CallRecord> newRecord()
    {
        records.push_back (std::make_shared<CallRecord>());
        return records.back();
    }

    static void noteCall (CallRecord& record, bool initiating)
    {
        ++record.calls;
        record.offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        record.insideInitiatingCall |= initiating;
    }

    /** Runs the host loop until the request was answered. */
    static bool awaitCall (const CallRecord& record, int timeoutMs = 20000)
    {
        return pumpUntil ([&record] { return record.calls > 0; }, timeoutMs);
    }

    oqfake::FakeServices services;
    std::shared_ptr<RAIIJuceGUI> guiGuard = GuiLifetimeHolder::get();
    std::shared_ptr<oq::RequestScheduler> scheduler = std::make_shared<oq::RequestScheduler> (6);

private:
    std::vector<std::shared_ptr<CallRecord>> records;
};

} // namespace oqtest
