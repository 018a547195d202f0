/*
 * Acts as an OAuth sign-in server with PKCE: "/login" turns an accepted authorization request into
 * a code, and "/oauth2/token" trades a code or a refresh token for tokens. A login either
 * redirects with its code at once or is parked under a ticket until the page's form is posted. The
 * code then keeps the login's data, against which the exchange is checked. One mutex guards
 * settings, tickets and codes; the request handlers and setters take it, while the redirect,
 * exchangeCode and refresh helpers expect it to be held already.
 */
#include "SignInService.h"

#include "CannedData.h"
#include "Sha256.h"

#include <algorithm>
#include <cctype>

namespace oqfake
{

namespace
{
    // Every token endpoint error built here has status 400, an unknown client included; clients
    // tell them apart by the "error" member.
    Reply oauthError (const std::string& error, const std::string& description)
    {
        return Reply::json (400, Json::object ({ { "error", error }, { "error_description", description } }));
    }

    // Works in a single pass, so the '&' of an entity it has just written is not escaped again.
    std::string escapeHtml (const std::string& text)
    {
        std::string escaped;

        for (char c : text)
        {
            switch (c)
            {
                case '&':  escaped += "&amp;"; break;
                case '<':  escaped += "&lt;"; break;
                case '>':  escaped += "&gt;"; break;
                case '"':  escaped += "&quot;"; break;
                case '\'': escaped += "&#39;"; break;
                default:   escaped += c; break;
            }
        }

        return escaped;
    }

    // Only the title is escaped. The body and the attributes go in as they are, so callers must
    // escape any request data they put there.
    Reply htmlPage (int status, const std::string& title, const std::string& body, const std::string& bodyAttributes = {})
    {
        return Reply::raw (status,
                           "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>" + escapeHtml (title) + "</title></head>\n<body"
                               + bodyAttributes + ">\n" + body + "\n</body>\n</html>\n",
                           "text/html; charset=utf-8");
    }

    // Accepts an empty text, so the caller checks the length; '=' padding is refused. The unsigned
    // char matters because isalnum is undefined for negative values.
    bool isBase64Url (const std::string& text)
    {
        return std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isalnum (c) || c == '-' || c == '_'; });
    }

    /** http on a loopback host with a port, and at most a path: what a native app's receiver listens on. */
    bool isLoopbackRedirect (const std::string& uri)
    {
        const std::string scheme = "http://";

        if (uri.rfind (scheme, 0) != 0)
            return false;

        for (const std::string host : { "localhost:", "127.0.0.1:", "[::1]:" })
        {
            if (uri.compare (scheme.size(), host.size(), host) != 0)
                continue;

            const auto rest = uri.substr (scheme.size() + host.size());
            const auto portEnd = std::min (rest.find ('/'), rest.size());
            const auto port = rest.substr (0, portEnd);

            // At most five digits reach stoi, so it can neither throw nor overflow. A query
            // directly after the port fails here too, as '?' is not a digit.
            if (port.empty() || port.size() > 5 || port.find_first_not_of ("0123456789") != std::string::npos)
                return false;

            const auto number = std::stoi (port);
            // "70000" passes the digit check but is refused here, as is port 0. The path may carry
            // no query or fragment.
            return number > 0 && number < 65536 && rest.find_first_of ("?#", portEnd) == std::string::npos;
        }

        return false;
    }

    std::map<std::string, std::string> formFields (const std::string& body)
    {
        std::map<std::string, std::string> fields;

        // emplace keeps the first value when a name occurs twice.
        for (auto& [name, value] : decodeForm (body))
            fields.emplace (name, value);

        return fields;
    }

    // A missing field and an empty one look the same to the callers, which report both as missing
    // where the field is required.
    std::string field (const std::map<std::string, std::string>& fields, const std::string& name)
    {
        const auto found = fields.find (name);
        return found == fields.end() ? std::string() : found->second;
    }

    bool isForm (const RecordedRequest& request)
    {
        const std::string formType = "application/x-www-form-urlencoded";
        const auto contentType = request.header ("Content-Type").value_or ("");
        // Only the start is compared, so a trailing "; charset=utf-8" is accepted.
        return equalsIgnoringCase (contentType.substr (0, formType.size()), formType);
    }

    Json tokenAnswer (const IssuedTokens& issued, bool withRefreshToken)
    {
        auto answer = Json::object ({ { "id_token", issued.idToken }, { "access_token", issued.accessToken } });

        if (withRefreshToken)
            answer.set ("refresh_token", issued.refreshToken);

        answer.set ("expires_in", issued.expiresIn);
        answer.set ("token_type", "Bearer");
        return answer;
    }
} // namespace

SignInService::SignInService (TokenIssuer& issuer, IdGenerator& ids)
    : tokens (issuer), idGenerator (ids), loginUser (canned::userName)
{
}

// An empty result means the path belongs to neither endpoint; a known path with the wrong method
// is answered with 405 instead.
std::optional<Reply> SignInService::handle (const RecordedRequest& request, const std::string& path)
{
    if (path == "/oauth2/token")
        return request.method == "POST" ? exchangeToken (request) : Reply::error (405, "method not allowed");

    if (path == "/login")
    {
        if (request.method == "GET")
            return showLogin (request);

        return request.method == "POST" ? submitLogin (request) : Reply::error (405, "method not allowed");
    }

    return std::nullopt;
}

//==============================================================================
void SignInService::setClientId (const std::string& id)
{
    std::lock_guard<std::mutex> guard (lock);
    clientId = id;
}

void SignInService::setLoginUser (const std::string& userName)
{
    std::lock_guard<std::mutex> guard (lock);
    loginUser = userName;
}

void SignInService::setLoginPage (LoginPage page)
{
    std::lock_guard<std::mutex> guard (lock);
    loginPage = page;
}

void SignInService::setStateEcho (StateEcho echo)
{
    std::lock_guard<std::mutex> guard (lock);
    stateEcho = echo;
}

// Failures queue up, and each is used by one login that has passed all the parameter checks.
void SignInService::failNextLogin (LoginFailure failure)
{
    std::lock_guard<std::mutex> guard (lock);
    loginFailures.push_back (std::move (failure));
}

// Skips the login page and its checks: the request is stored as given and is not added to
// authorizationRequests.
std::string SignInService::issueAuthorizationCode (const AuthorizationRequest& request)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto code = idGenerator.next();
    codes[code] = { request, false };
    return code;
}

std::vector<AuthorizationRequest> SignInService::authorizationRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return acceptedLogins;
}

//==============================================================================
Reply SignInService::showLogin (const RecordedRequest& request)
{
    const auto query = [&] (const std::string& name) { return percentDecode (request.queryValue (name).value_or (""), true); };

    std::lock_guard<std::mutex> guard (lock);

    // The user is fixed at this moment, so a later setLoginUser does not change a login that is
    // already under way.
    AuthorizationRequest login { query ("client_id"), query ("redirect_uri"), query ("code_challenge"), query ("state"), loginUser };

    // Without a known client and a redirect address of this computer nothing may be redirected.
    if (login.clientId.empty() || (! clientId.empty() && login.clientId != clientId))
        return htmlPage (400, "Sign-in failed", "<p>Unknown client.</p>");

    if (! isLoopbackRedirect (login.redirectUri))
        return htmlPage (400, "Sign-in failed", "<p>The redirect address " + escapeHtml (login.redirectUri) + " is not a loopback address of this computer.</p>");

    // The client and its redirect address are accepted by now, so further errors travel back to
    // the client as redirects that can carry its state.
    if (query ("response_type") != "code")
        return redirectWithError (login, { "unsupported_response_type", "response_type must be code" });

    if (query ("code_challenge_method") != "S256")
        return redirectWithError (login, { "invalid_request", "code_challenge_method must be S256" });

    // A SHA-256 digest has 256 bits; at 6 bits a character that takes 43 characters without
    // padding.
    if (login.codeChallenge.size() != 43 || ! isBase64Url (login.codeChallenge))
        return redirectWithError (login, { "invalid_request", "code_challenge must be 43 base64url characters" });

    // The added blanks let one search find a whole word at either end: "openid email" matches,
    // "openidx" does not.
    const auto scope = " " + query ("scope") + " ";

    if (scope.find (" openid ") == std::string::npos)
        return redirectWithError (login, { "invalid_scope", "scope must include openid" });

    // Comes after the checks, so a malformed request uses up no scripted failure, and before the
    // recording, so a failed login is not listed as accepted.
    if (! loginFailures.empty())
    {
        const auto failure = loginFailures.front();
        loginFailures.pop_front();
        return redirectWithError (login, failure);
    }

    // Recorded before the page is chosen, so a login counts as accepted even if its form is never
    // posted.
    acceptedLogins.push_back (login);

    if (loginPage == LoginPage::redirect)
        return redirectWithCode (login);

    // The form carries only this ticket; the checked login stays on the server, so the post cannot
    // change it.
    const auto ticket = idGenerator.next();
    formTickets[ticket] = login;

    // The page submits itself on load, and the button serves browsers without scripting.
    return htmlPage (200, "Sign in",
                     "<form method=\"post\" action=\"login\">\n"
                     "<input type=\"hidden\" name=\"ticket\" value=\"" + ticket + "\">\n"
                     "<p>Signing in as <b>" + escapeHtml (login.userName) + "</b>&hellip;</p>\n"
                     "<noscript><button type=\"submit\">Sign in</button></noscript>\n"
                     "</form>",
                     " onload=\"document.forms[0].submit()\"");
}

Reply SignInService::submitLogin (const RecordedRequest& request)
{
    const auto ticket = field (formFields (request.body), "ticket");

    std::lock_guard<std::mutex> guard (lock);
    const auto found = formTickets.find (ticket);

    if (! isForm (request) || found == formTickets.end())
        return htmlPage (400, "Sign-in failed", "<p>This sign-in page has expired. Start the sign-in again.</p>");

    const auto login = found->second;
    // A ticket works once: posting the same page again gets the expired answer.
    formTickets.erase (found);
    return redirectWithCode (login);
}

// For the state "abc", altering gives "&state=abcx". An empty state yields no parameter in any
// mode.
std::string SignInService::stateParameter (const std::string& state) const
{
    if (state.empty() || stateEcho == StateEcho::omit)
        return {};

    return "&state=" + percentEncode (stateEcho == StateEcho::alter ? state + "x" : state, false);
}

// Needs the lock held, since it stores the code. Status 302 rather than the default 307 matters
// after the form post: browsers follow it with a GET, while 307 would repeat the POST at the
// client's receiver.
Reply SignInService::redirectWithCode (const AuthorizationRequest& request)
{
    const auto code = idGenerator.next();
    codes[code] = { request, false };

    const auto separator = request.redirectUri.find ('?') == std::string::npos ? "?" : "&";
    return Reply::redirect (request.redirectUri + separator + "code=" + code + stateParameter (request.state), 302);
}

Reply SignInService::redirectWithError (const AuthorizationRequest& request, const LoginFailure& failure) const
{
    auto location = request.redirectUri + (request.redirectUri.find ('?') == std::string::npos ? "?" : "&") + "error=" + percentEncode (failure.error, false);

    if (! failure.description.empty())
        location += "&error_description=" + percentEncode (failure.description, true);

    return Reply::redirect (location + stateParameter (request.state), 302);
}

//==============================================================================
Reply SignInService::exchangeToken (const RecordedRequest& request)
{
    if (! isForm (request))
        return oauthError ("invalid_request", "the body must be application/x-www-form-urlencoded");

    const auto form = formFields (request.body);
    const auto grantType = field (form, "grant_type");

    // Held through the whole exchange, so of two simultaneous requests with one code only the
    // first can find it unredeemed.
    std::lock_guard<std::mutex> guard (lock);

    // With no client configured any id passes here, but exchangeCode still compares it with the
    // one used at the login.
    if (! clientId.empty() && field (form, "client_id") != clientId)
        return oauthError ("invalid_client", "unknown client_id");

    if (grantType == "authorization_code")
        return exchangeCode (form);

    if (grantType == "refresh_token")
        return refresh (form);

    return grantType.empty() ? oauthError ("invalid_request", "grant_type is missing")
                             : oauthError ("unsupported_grant_type", "grant_type " + grantType + " is not supported");
}

Reply SignInService::exchangeCode (const std::map<std::string, std::string>& form)
{
    const auto code = field (form, "code");
    const auto verifier = field (form, "code_verifier");

    if (code.empty())
        return oauthError ("invalid_request", "code is missing");

    const auto found = codes.find (code);

    if (found == codes.end())
        return oauthError ("invalid_grant", "unknown authorization code");

    // Redeemed codes stay in the map, which is how a reused code is told apart from an unknown
    // one.
    if (found->second.redeemed)
        return oauthError ("invalid_grant", "the authorization code was already used");

    // A code is spent by the first attempt that names it, whatever comes of it.
    found->second.redeemed = true;
    // The reference stays valid because the lock is held and nothing here erases from codes.
    const auto& login = found->second.request;

    if (field (form, "client_id") != login.clientId)
        return oauthError ("invalid_grant", "the code was issued to another client");

    if (field (form, "redirect_uri") != login.redirectUri)
        return oauthError ("invalid_grant", "redirect_uri differs from the one of the login");

    // These are the verifier lengths PKCE permits. The code is already spent, so a retry with a
    // corrected verifier needs a new login.
    if (verifier.size() < 43 || verifier.size() > 128)
        return oauthError ("invalid_request", "code_verifier must have 43 to 128 characters");

    // Repeats the client's S256 step: hash the verifier, encode the 32 bytes as base64url and
    // compare with the challenge sent at login.
    if (base64UrlEncode (sha256 (verifier)) != login.codeChallenge)
        return oauthError ("invalid_grant", "code_verifier does not match the code challenge");

    return Reply::json (200, tokenAnswer (tokens.issue (login.userName), true));
}

Reply SignInService::refresh (const std::map<std::string, std::string>& form)
{
    const auto refreshToken = field (form, "refresh_token");

    if (refreshToken.empty())
        return oauthError ("invalid_request", "refresh_token is missing");

    const auto renewed = tokens.refresh (refreshToken);

    if (! renewed)
        return oauthError ("invalid_grant", "unknown refresh token");

    // The refresh token is included only when the issuer rotates it; otherwise the answer omits it
    // and the client goes on using the one it sent.
    return Reply::json (200, tokenAnswer (*renewed, tokens.rotatesRefreshTokens()));
}

} // namespace oqfake
