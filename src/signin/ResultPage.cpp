/*
 * Builds a complete HTML page around one message. The message and the configured image addresses
 * are escaped before they are joined into the mark-up, and an empty address is replaced by the
 * bundled logo as a data URI.
 */
#include "signin/ResultPage.h"

#include "BuiltInSettings.h"

#include <OqResources.h>

namespace oq
{
namespace
{
    // The library's own logo, inline: the page needs no network.
    juce::String inlineLogo()
    {
        return "data:image/svg+xml;base64,"
             + juce::Base64::toBase64 (resources::OQLogo_svg, (size_t) resources::OQLogo_svgSize);
    }

    juce::String imageAddress (const char* builtIn)
    {
        // The address ends up inside a double-quoted attribute, so a quote in it must be escaped.
        // The data URI needs no escaping, because base64 has no character that is special there.
        return juce::String (builtIn).isEmpty() ? inlineLogo() : escapeHtml (builtIn);
    }
} // namespace

juce::String escapeHtml (const juce::String& text)
{
    // The ampersand must be replaced first: done later, it would turn the "&lt;" made from "<"
    // into "&amp;lt;", which the browser shows as "&lt;".
    return text.replace ("&", "&amp;")
               .replace ("<", "&lt;")
               .replace (">", "&gt;")
               .replace ("\"", "&quot;")
               .replace ("'", "&#39;");
}

juce::String makeResultPage (const juce::String& message)
{
    // Icon and logo fall back separately, so one may be configured while the other stays built in.
    const auto iconUrl = imageAddress (builtin::resultPageIconUrl);
    const auto logoUrl = imageAddress (builtin::resultPageLogoUrl);

    return juce::String()
         + "<!DOCTYPE html>\n<html><head><link rel=\"icon\" type=\"image/x-icon\" href=\"" + iconUrl + "\"></head>\n"
         + "<body style=\"background-color: rgb(26, 26, 26)\">\n"
         + "<div style=\"display: flex; flex-flow: column; align-items: center; justify-content: center; gap: 0px; width: 100vw; height: 100vh\">\n"
         + "<div style=\"display: flex; align-items: center; flex-flow: row; \">"
         + "<div><img style=\"width: 350px; height: 350px\" src=\"" + logoUrl + "\"></div>"
         + "<div><p style=\"color: rgb(24,160,175); font-size: 16px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
         + escapeHtml (message) + "</p></div></div>\n"
         + "<div><p style=\"margin-left: 50px; color: rgb(100, 100, 100); font-size: 14px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
         + "This tab can be closed</p></div>\n"
         + "</div></body></html>\n";
}

} // namespace oq
