#pragma once

#include "service/RequestScheduler.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace oq
{

class Auth;

/*  The authorised JSON transport of every assistant and account service request.

    A request takes the bearer header from Auth, runs on a scheduler worker, which reads
    the whole reply and parses it as JSON, and ends with exactly one outcome posted to
    the message thread, never inside the initiating call. A first HTTP 401 to a signed
    request forces one token renewal and one retry; a 401 to the retry ends the session.
    Any other status is no failure here: the typed layer judges it.

    Continuations hold the scheduler and Auth only weakly, so a request in flight keeps
    neither alive. No outcome is delivered when no message manager exists, nor for a job
    that a scheduler shutdown removed from its queue.
*/

/** A reply that arrived and parsed: its status and JSON value (void for an empty body). */
using ApiResponseCallback = std::function<void (int status, const juce::var& reply)>;

/** Every other outcome, as one text for people. */
using ApiFailureCallback = std::function<void (const juce::String& message)>;

/** The status and the whole text of a reply. */
using ReplyTextCallback = std::function<void (int status, const juce::String& replyText)>;

/** The connection time-out of service requests; with curl it also bounds a stall. */
constexpr int serviceConnectionTimeoutMs = 45000;

/** Sends one service request: path (with its query) below base, method "GET", "POST"
    or "PATCH", body a JSON value or void for none. auth may be null for an unsigned
    request. The body is written out before the call returns, so the caller may change
    it afterwards. Message thread.
*/
void sendApiRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                     std::shared_ptr<Auth> auth,
                     const juce::URL& base,
                     const juce::String& path,
                     const juce::String& method,
                     const juce::var& body,
                     ApiResponseCallback onResponse,
                     ApiFailureCallback onError);

/** One plain HTTP request as a scheduler job. headers are complete lines, each ending
    in "\r\n"; bodyText is sent as the body unless empty. No header is added and no JSON
    is checked. connectionTimeoutMs is the service requests' own unless a caller needs
    another.

    onReply and onFailure run on the worker; only the failure of a job that the
    scheduler refuses is posted to the message thread (or given at once when no message
    manager exists). A reply cut off by a closed connection or a cancel is a failure.
    Any thread; the transport calls it on the message thread.
*/
void sendRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                  const juce::URL& base,
                  const juce::String& path,
                  const juce::String& method,
                  const juce::String& headers,
                  const juce::String& bodyText,
                  ReplyTextCallback onReply,
                  ApiFailureCallback onFailure,
                  int connectionTimeoutMs = serviceConnectionTimeoutMs);

/** A request body as sent: empty for void, otherwise JSON on one line with at most 15
    decimal places. Call it on the thread that owns the value. */
juce::String requestBodyText (const juce::var& body);

} // namespace oq
